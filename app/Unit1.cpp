// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Dialogs.h"
#include "Make.h"
#include <app/widgets/RadioGroup.h>
#include <app/widgets/TextStyle.h>
#include <instance/SysCtrls.h>
#include <settings/IniStore.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <limits>

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Mirelo"));
    setFont(windowFont());
    move(190, 106);
    setFixedSize(426, 213);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    place(PageControl1, 0, 0, 427, 213);
    PageControl1->tabBar()->setCursor(Qt::PointingHandCursor);
    PageControl1->setUsesScrollButtons(false);
    const QStringList captions{QStringLiteral("フォント"), QStringLiteral("整　形"),
                               QStringLiteral("イメージ"), QStringLiteral("リ ン ク"),
                               QStringLiteral("設　定")};
    QWidget** sheets[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4, &TabSheet5};
    for (int i = 0; i < 5; ++i) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        sheet->setFont(windowFont());
        PageControl1->addTab(sheet, captions[i]);
        *sheets[i] = sheet;
    }

    buildFontPage();
    buildFormatPage();
    buildImagePage();
    buildLinkPage();
    buildSettingsPage();
    buildComponents();
    setTabOrder();
    // No field is limited in length; Qt would cut a long tag at 32767 characters.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setMaxLength(std::numeric_limits<int>::max());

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
    // A save that failed abandons the close, so the next attempt saves again.
    if (!saved || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::setTabOrder() {
    // The focus order of each page, container by container, as the Tab key walks it.
    const QList<QWidget*> chain{
        PageControl1->tabBar(),
        // font page
        ComboBox1, Button1, CheckBox1, CheckBox2, CheckBox3, CheckBox4, Edit1, Button3, Memo1,
        ComboBox3, Button10,
        // formatting page
        Button4, Edit6, ListBox1, Edit7, Button11,
        // image page
        Edit8, Button6, RadioButton1, RadioButton2, ComboBox2, Button9, Edit12, Button8, CheckBox5,
        CheckBox6, CheckBox7, Edit13,
        // link page
        Edit5, Button5, Button12, Button13, ComboBox4, ComboBox5, Button14, Button15,
        // settings page
        RadioGroup1->item(0), RadioGroup1->item(1), RadioGroup1->item(2), CheckBox8};
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
