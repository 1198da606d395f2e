// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "About.h"
#include "Dialogs.h"
#include "ProgramPicture.h"
#include <app/widgets/Accessible.h>
#include <app/widgets/CaptionFit.h>
#include <app/widgets/DropDownList.h>
#include <app/widgets/FontCheck.h>
#include <app/widgets/ItemLists.h>
#include <app/widgets/ListBox.h>
#include <app/widgets/PlainToolTip.h>
#include <app/widgets/RadioGroup.h>
#include <app/widgets/TextStyle.h>
#include <app/widgets/WindowPlace.h>
#include <instance/SysCtrls.h>
#include <settings/IniStore.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    // Before any control exists, so that screen readers meet every one through our interfaces.
    installAccessibleInterfaces();
    // The page control and its tabs are made in the window font, not laid out in another first.
    setFont(windowFont());
    // Its fixed colours (black, blue and navy texts, aqua fields) were chosen against the light
    // standard ones: a dark desktop scheme would leave them on dark grey.
    setPalette(lightPalette());
    Ui::Form1::setupUi(this);
    Ui::FontPage::setupUi(TabSheet1);
    Ui::FormatPage::setupUi(TabSheet2);
    Ui::ImagePage::setupUi(TabSheet3);
    Ui::LinkPage::setupUi(TabSheet4);
    Ui::SettingsPage::setupUi(TabSheet5);
    move(place::titleBarOnScreen(this, designedPlace()));
    PageControl1->tabBar()->setCursor(Qt::PointingHandCursor);
    applyLooks();

    // The copyright notice is the About box's too.
    Label7->setText(about::copyrightFirst);
    Label8->setText(about::copyrightSecond);
    Image1->setPixmap(programPicture());
    // In a face wider or taller than the designed one, captions and the list's rows still fit.
    fitCaptions(this);
    fitMakersPanel();
    ListBox1->fitRows(ListBox1->count()); // the designed entries, all in sight

    // A combo box starts with its designed text and no entry picked.
    for (QComboBox* box : findChildren<QComboBox*>()) {
        const QString text = box->currentText();
        box->setCurrentIndex(-1);
        box->setEditText(text);
        // The edit field inside, where the typing goes, is announced with the box's name.
        if (QLineEdit* edit = box->lineEdit())
            edit->setAccessibleName(box->accessibleName());
    }
    // A history box's list has one row height, and offers no entry when it opens.
    for (QComboBox* box : {ComboBox2, ComboBox3, ComboBox4, ComboBox5}) {
        useHistoryModel(box);
        useUniformRows(box);
        keepListUnpicked(box);
    }
    // No field is limited in length; Qt would cut a long tag at 32767 characters.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setMaxLength(std::numeric_limits<int>::max());
    // Of the image page's pair, as of the radio group, only the selected one is a Tab stop.
    tabToSelectedOnly({RadioButton1, RadioButton2});
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    settleAccessibleInterfaces(this);
    // Hints are shown as they stand, though they look like markup.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->toolTip().isEmpty())
            keepToolTipPlain(w);
    // Without a font for its texts, the window would show boxes and say nothing of why.
    reportMissingFont(this);
    buildComponents();

    wireFontPage();
    wireFormatPage();
    wireImagePage();
    wireLinkPage();
    wireSettingsPage();

    PageControl1->setCurrentWidget(TabSheet1);
    // On the first activation the focus goes to the first control in the focus order: the tabs.
    PageControl1->tabBar()->setFocus();

    // The components finish loading in creation order, then the creation handler runs.
    IniStore1->Loaded();
    SingleInstance1->Loaded();
    runHandler(this, [this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::applyLooks() {
    // Fonts and colours by control. The form files would store font sizes in points; the window
    // was designed in pixels. Controls not named here take the window font, set before they
    // were made.
    const TextStyle black = style::black();
    const TextStyle bold = style::withBold(black);
    const TextStyle heading = style::heading();
    const TextStyle navy = style::navyText();
    const TextStyle blue = style::blueText();
    TextStyle italic = black, underline = black, strikeOut = black;
    italic.italic = true;
    underline.underline = true;
    strikeOut.strikeOut = true;
    struct Look {
        const char* name;
        TextStyle text;
        QColor background = {};
    };
    const Look looks[] = {
        // font page
        {"GroupBox1", heading},
        {"Label1", black},
        {"Label2", black},
        {"Label6", black},
        {"ComboBox1", black},
        {"Button1", black},
        {"GroupBox2", black},
        {"CheckBox1", bold},
        {"CheckBox2", italic},
        {"CheckBox3", underline},
        {"CheckBox4", strikeOut},
        {"Edit1", black, style::aqua},
        {"Button3", bold},
        {"Memo1", style::withPixels(black, 19)},
        {"ComboBox3", black},
        {"Button10", black},
        {"Button2", bold},
        {"Panel2", bold, Qt::white},
        // formatting page
        {"GroupBox3", heading},
        {"Button4", bold},
        {"Edit6", black},
        {"ListBox1", black},
        {"Edit7", black, style::aqua},
        {"Button11", black},
        // image page
        {"Label3", navy},
        {"GroupBox5", heading},
        {"Edit8", black},
        {"Button6", black},
        {"RadioButton1", black},
        {"RadioButton2", black},
        {"GroupBox6", heading},
        {"ComboBox2", black},
        {"Button9", black},
        {"Edit12", black, style::aqua},
        {"Button8", bold},
        {"GroupBox7", navy},
        {"CheckBox5", navy},
        {"CheckBox6", navy},
        {"CheckBox7", navy},
        {"Button7", bold},
        {"Edit13", black},
        // link page
        {"GroupBox4", heading},
        {"Edit5", black, style::aqua},
        {"Button5", bold},
        {"Button12", style::withPixels(bold, 13)},
        {"Button13", style::withPixels(bold, 13)},
        {"ComboBox4", black},
        {"ComboBox5", black},
        {"Button14", black},
        {"Button15", black},
        // settings page
        {"GroupBox8", heading},
        {"SpeedButton1", navy},
        {"SpeedButton2", navy},
        {"Label4", black},
        {"RadioGroup1", black},
        {"GroupBox9", black},
        {"CheckBox8", black},
        {"Panel1", blue},
        {"Label5", style::withPixels(blue, 15)},
        {"Label7", blue},
        {"Label8", blue},
        {"Label9", style::withBold(style::withPixels(blue, 15))},
    };

    // One font per distinct letter form (colours aside), made once and shared by its controls.
    std::vector<std::pair<TextStyle, QFont>> fonts;
    const auto fontOf = [&fonts](TextStyle text) -> const QFont& {
        text.color = Qt::black;
        for (const auto& [style, font] : fonts)
            if (style == text)
                return font;
        fonts.emplace_back(text, fontFor(text));
        return fonts.back().second;
    };
    fonts.reserve(std::size(looks));
    std::vector<std::pair<QWidget*, const Look*>> styled;
    styled.reserve(std::size(looks));
    for (const Look& look : looks) {
        auto* w = findChild<QWidget*>(QLatin1StringView(look.name));
        if (!w)
            throw std::logic_error(std::string("no control ") + look.name);
        setTextColor(w, look.text.color);
        if (look.background.isValid())
            setBackground(w, look.background);
        styled.emplace_back(w, &look);
    }
    // Fonts from the innermost controls outwards: a container's new font then finds its styled
    // controls already in their own and lays none of them out again.
    const auto depth = [](const QWidget* w) {
        int n = 0;
        while ((w = w->parentWidget()))
            ++n;
        return n;
    };
    std::stable_sort(styled.begin(), styled.end(), [&depth](const auto& a, const auto& b) {
        return depth(a.first) > depth(b.first);
    });
    for (const auto& [w, look] : styled)
        w->setFont(fontOf(look->text));
}

void TForm1::buildComponents() {
    ColorDialog1 = new TColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));

    IniStore1 = new TIniStore(this);
    IniStore1->setObjectName(QStringLiteral("IniStore1"));
    IniStore1->setDefaultDir(ddApplication);
    IniStore1->setFence(fnNone);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = QStringLiteral("全ての画像|*.gif;*.jpg;*.jpeg;*.png");

    SingleInstance1 = new TSingleInstance(this);
    SingleInstance1->setObjectName(QStringLiteral("SingleInstance1"));
    SingleInstance1->setDupInstAction(diActivateFirst);
    SingleInstance1->setErrorMessage(QStringLiteral("すでに起動されています"));
    SingleInstance1->setUniqueName(QStringLiteral("Ident7850"));
}

bool TForm1::isSecondCopy() const {
    return SingleInstance1->IsDuplicate();
}

void TForm1::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    bool saved = false;
    runHandler(this, [&] {
        FormClose(this, action);
        saved = true;
    });
    // After a failed save the user decides: close without saving, or No (the default) to keep
    // the window, mend the folder and close again, which saves again.
    if (action == TCloseAction::caNone ||
        (!saved && !dialogs().askYesNo(this, applicationTitle(),
                                       QStringLiteral("設定を保存せずに終了しますか？")))) {
        event->ignore();
        return;
    }
    // Given up: nothing of the failed save is finished at a later start.
    if (!saved)
        runHandler(this, [this] { IniStore1->AbandonFailedSave(); });
    emit closing();
    event->accept();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

void TForm1::saveForSessionEnd() {
    if (isSecondCopy())
        return;
    TCloseAction action = TCloseAction::caHide;
    try {
        FormClose(this, action);
    } catch (const std::exception&) {
        // The store has logged why; the file is as it was.
    }
}
