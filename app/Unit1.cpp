// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "About.h"
#include "Dialogs.h"
#include "ProgramPicture.h"
#include <app/widgets/Accessible.h>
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
#include <limits>
#include <stdexcept>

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
    startLooks();

    // The copyright notice is the About box's too.
    Label7->setText(about::copyrightFirst);
    Label8->setText(about::copyrightSecond);
    Image1->setPixmap(programPicture());
    // In a face wider or taller than the designed one, captions and the list's rows still fit.
    finishPage(TabSheet1);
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
