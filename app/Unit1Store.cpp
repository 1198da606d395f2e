// SPDX-License-Identifier: MIT
// Loading and saving the settings file.

#include "Unit1.h"

#include <app/widgets/ItemLists.h>
#include <app/widgets/RadioGroup.h>
#include <settings/IniStore.h>
#include <settings/SettingsFile.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

namespace {

// The window's controls as the settings file sees them; setting a value sets the control in
// code, with the handlers that this runs.
class FormSettings final : public SettingsTarget {
public:
    explicit FormSettings(TForm1& form) : f_(form) {}

    QPoint Position() const override { return f_.pos(); }
    void setPosition(const QPoint& position) override { f_.move(position); }

    QStringList Items(SettingsList list) const override {
        if (list == SettingsList::Tags)
            return itemsOf(f_.ListBox1);
        return itemsOf(combo(list));
    }
    void setItems(SettingsList list, const QStringList& items) override {
        if (list == SettingsList::Tags)
            ::setItems(f_.ListBox1, items);
        else
            ::setItems(combo(list), items);
    }

    // Selecting a button clears the other one and runs its click handler; clearing only clears.
    bool Path1() const override { return f_.RadioButton1->isChecked(); }
    void setPath1(bool selected) override { setRadioChecked(f_.RadioButton1, selected); }
    bool Path2() const override { return f_.RadioButton2->isChecked(); }
    void setPath2(bool selected) override { setRadioChecked(f_.RadioButton2, selected); }

    bool RecTag() const override { return f_.CheckBox8->isChecked(); }
    void setRecTag(bool ticked) override { f_.CheckBox8->setChecked(ticked); }

    int Alt() const override { return f_.RadioGroup1->ItemIndex(); }
    void setAlt(int index) override { f_.RadioGroup1->setItemIndex(index); }

private:
    QComboBox* combo(SettingsList list) const {
        switch (list) {
        case SettingsList::UserTag:
            return f_.ComboBox3;
        case SettingsList::Server:
            return f_.ComboBox2;
        case SettingsList::Url:
            return f_.ComboBox4;
        case SettingsList::Tags:
        case SettingsList::Mail:
            break;
        }
        return f_.ComboBox5;
    }

    TForm1& f_;
};

} // namespace

void TForm1::FormCreate(QObject*) {
    useWritableSettingsLocation(*IniStore1);
    FormSettings settings(*this);
    loadSettings(*IniStore1, settings);
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    const FormSettings settings(*this);
    saveSettings(*IniStore1, settings);
}
