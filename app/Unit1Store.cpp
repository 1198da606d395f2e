// SPDX-License-Identifier: MIT
// Loading and saving the settings file.

#include "Unit1.h"

#include "SettingsPlace.h"

#include <app/widgets/ItemLists.h>
#include <app/widgets/ListBox.h>
#include <app/widgets/RadioGroup.h>
#include <app/widgets/WindowPlace.h>
#include <settings/IniStore.h>
#include <settings/SettingsFile.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <array>
#include <stdexcept>
#include <variant>

namespace {

// The window's controls as the settings file sees them; setting a value sets the control in
// code, with the handlers that this runs.
class FormSettings final : public SettingsTarget {
public:
    explicit FormSettings(TForm1& form) : f_(form) {}

    // Where the platform tells nothing of the window's place (Wayland), the stored one stays.
    QPoint Position() const override {
        if (!place::platformReportsWindowPlace(QGuiApplication::platformName()))
            return f_.IniStore1->ReadPosition(QStringLiteral("Form"), QStringLiteral("Position"),
                                              TForm1::designedPlace());
        return f_.pos();
    }
    // A stored place that would leave the title bar off the screens is moved just inside.
    void setPosition(const QPoint& position) override {
        f_.move(place::titleBarOnScreen(&f_, position));
    }

    QStringList Items(SettingsList list) const override {
        return std::visit([](auto* control) { return itemsOf(control); }, controlOf(list));
    }
    void setItems(SettingsList list, const QStringList& items) override {
        std::visit([&items](auto* control) { ::setItems(control, items); }, controlOf(list));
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
    using ListControl = std::variant<QComboBox*, TListBox*>;
    // The control that holds each list, in the order of settingsLists.
    ListControl controlOf(SettingsList list) const {
        const std::array<ListControl, settingsListCount> controls{
            f_.ComboBox3, f_.ListBox1, f_.ComboBox2, f_.ComboBox4, f_.ComboBox5};
        return controls[std::size_t(list)];
    }

    TForm1& f_;
};

} // namespace

void TForm1::FormCreate(QObject*) {
    useWritableSettingsLocation(*IniStore1);
    FormSettings settings(*this);
    loadSettings(*IniStore1, settings);
    // No settings file is that large: the window keeps its defaults and the close leaves the
    // file alone. Said once, here.
    if (IniStore1->FileTooLarge() && !isSecondCopy())
        throw std::runtime_error(
            (IniStore1->FullPath() + QStringLiteral(" は大きすぎるため読み込めません。既定の設定で"
                                                    "起動し、このファイルには保存しません"))
                .toStdString());
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    if (IniStore1->FileTooLarge())
        return;
    const FormSettings settings(*this);
    saveSettings(*IniStore1, settings);
}
