// SPDX-License-Identifier: MIT
#include "SettingsFile.h"

#include "IniStore.h"

#include <QFileInfo>

namespace {

// Carries the window's remembered values between a TIniStore and a SettingsTarget, in the same
// fixed order both ways. A load hands the target's present value to each read as the default and
// sets the result before the next read. Both ways open a TIniStoreUpdate around their entries, and
// a save ends by committing it.
const QString kForm = QStringLiteral("Form");
const QString kImage = QStringLiteral("Image");
const QString kPropaty = QStringLiteral("Propaty");

// placeOf indexes settingsLists by the enum's value. With the Url and Mail rows swapped, each list
// would be read and written under the other's key, so a wrong order stops the build.
constexpr bool rowsInListOrder() {
    for (int i = 0; i < settingsListCount; ++i)
        if (int(settingsLists[i].list) != i)
            return false;
    return true;
}
static_assert(rowsInListOrder(),
              "settingsLists has one row per list, in the order of SettingsList");

// The present items go in with the read, and what it leaves in items goes back to the target.
void readList(TIniStore& store, SettingsTarget& target, SettingsList list) {
    QStringList items = target.Items(list);
    store.ReadStrings(settingsSection(list), settingsKey(list), items);
    target.setItems(list, items);
}

void writeList(TIniStore& store, const SettingsTarget& source, SettingsList list) {
    store.WriteStrings(settingsSection(list), settingsKey(list), source.Items(list));
}

} // namespace

bool loadSettings(TIniStore& store, SettingsTarget& target) {
    if (!QFileInfo::exists(store.FullPath()))
        return false;
    TIniStoreUpdate update(store); // one read of the file for all entries; nothing is written
    target.setPosition(store.ReadPosition(kForm, QStringLiteral("Position"), target.Position()));
    readList(store, target, SettingsList::UserTag);
    readList(store, target, SettingsList::Tags);
    target.setPath1(store.ReadBool(kImage, QStringLiteral("Path1"), target.Path1()));
    // Path2's default is asked for only after setPath1 has acted, so a target whose two options
    // exclude each other answers with the state Path1 left. Keep the order.
    target.setPath2(store.ReadBool(kImage, QStringLiteral("Path2"), target.Path2()));
    readList(store, target, SettingsList::Server);
    readList(store, target, SettingsList::Url);
    readList(store, target, SettingsList::Mail);
    target.setRecTag(store.ReadBool(kPropaty, QStringLiteral("RecTag"), target.RecTag()));
    target.setAlt(store.ReadInteger(kPropaty, QStringLiteral("Alt"), target.Alt()));
    return true;
}

void saveSettings(TIniStore& store, const SettingsTarget& source) {
    TIniStoreUpdate update(store);
    store.WritePosition(kForm, QStringLiteral("Position"), source.Position());
    writeList(store, source, SettingsList::UserTag);
    writeList(store, source, SettingsList::Tags);
    store.WriteBool(kImage, QStringLiteral("Path1"), source.Path1());
    store.WriteBool(kImage, QStringLiteral("Path2"), source.Path2());
    writeList(store, source, SettingsList::Server);
    writeList(store, source, SettingsList::Url);
    writeList(store, source, SettingsList::Mail);
    store.WriteBool(kPropaty, QStringLiteral("RecTag"), source.RecTag());
    store.WriteInteger(kPropaty, QStringLiteral("Alt"), source.Alt());
    // An exception from a write above leaves before this call, so a half-made set of entries is
    // not committed.
    update.commit();
}
