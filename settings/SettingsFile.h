// SPDX-License-Identifier: MIT
#pragma once
// The settings file: which section and key hold each remembered piece of the window, and the
// order in which they are loaded and saved.

#include <QLatin1StringView>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <iterator>

class TIniStore;

// The five history lists, in the order the file holds them.
enum class SettingsList { UserTag, Tags, Server, Url, Mail };

// Where the file keeps a list: its section, and the key under which its entries are counted and
// numbered ("UserTag.Count", "UserTag.0", ...).
struct SettingsListPlace {
    SettingsList list;
    QLatin1StringView section;
    QLatin1StringView key;
};

// The five lists, one row each in the order of SettingsList.
inline constexpr SettingsListPlace settingsLists[] = {
    {SettingsList::UserTag, QLatin1StringView("Font"), QLatin1StringView("UserTag")},
    {SettingsList::Tags, QLatin1StringView("Seikei"), QLatin1StringView("Tags")},
    {SettingsList::Server, QLatin1StringView("Image"), QLatin1StringView("Server")},
    {SettingsList::Url, QLatin1StringView("Link"), QLatin1StringView("Url")},
    {SettingsList::Mail, QLatin1StringView("Link"), QLatin1StringView("Mail")},
};
inline constexpr int settingsListCount = int(std::size(settingsLists));

constexpr const SettingsListPlace& placeOf(SettingsList list) {
    return settingsLists[int(list)];
}

// What the settings file restores and saves. The window implements it over its controls; every
// setter acts at once, as setting the control in code does, because each entry is read with the
// state left by the ones before it as its default.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    virtual QPoint Position() const = 0; // the window's left and top edge
    virtual void setPosition(const QPoint& position) = 0;
    virtual QStringList Items(SettingsList list) const = 0;
    virtual void setItems(SettingsList list, const QStringList& items) = 0;
    virtual bool Path1() const = 0; // "パスを含む" selected
    virtual void setPath1(bool selected) = 0;
    virtual bool Path2() const = 0; // "ファイル名のみ" selected
    virtual void setPath2(bool selected) = 0;
    virtual bool RecTag() const = 0; // the font tag history option
    virtual void setRecTag(bool ticked) = 0;
    virtual int Alt() const = 0; // the alternative-text choice, -1 for none
    virtual void setAlt(int index) = 0;
};

// The same entries as plain values, starting from the window's designed options (lists empty).
struct SettingsValues final : SettingsTarget {
    QPoint position{190, 106};
    std::array<QStringList, settingsListCount> lists; // by SettingsList
    bool path1 = true;
    bool path2 = false;
    bool recTag = true;
    int alt = 0;

    QPoint Position() const override { return position; }
    void setPosition(const QPoint& p) override { position = p; }
    QStringList Items(SettingsList list) const override { return lists[int(list)]; }
    void setItems(SettingsList list, const QStringList& items) override {
        lists[int(list)] = items;
    }
    bool Path1() const override { return path1; }
    void setPath1(bool selected) override { path1 = selected; }
    bool Path2() const override { return path2; }
    void setPath2(bool selected) override { path2 = selected; }
    bool RecTag() const override { return recTag; }
    void setRecTag(bool ticked) override { recTag = ticked; }
    int Alt() const override { return alt; }
    void setAlt(int index) override { alt = index; }
};

// Section and key of a list.
inline QString settingsSection(SettingsList list) {
    return placeOf(list).section;
}
inline QString settingsKey(SettingsList list) {
    return placeOf(list).key;
}

// Reads the file once and applies each entry in turn; a missing key leaves its entry as it is.
// Returns false, touching nothing, when the file does not exist.
bool loadSettings(TIniStore& store, SettingsTarget& target);
// Writes every entry and replaces the file in one step. Throws EIniStoreError, leaving the old
// file as it was, when the file cannot be written.
void saveSettings(TIniStore& store, const SettingsTarget& source);
