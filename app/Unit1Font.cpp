// SPDX-License-Identifier: MIT
// The font page: size, colour and decorations around a sample text, previewed in Memo1.

#include "Unit1.h"

#include "Dialogs.h"
#include "Make.h"
#include <app/widgets/TextStyle.h>
#include <compose/FontTag.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void TForm1::buildFontPage() {
    GroupBox1 = makeGroupBox(TabSheet1, "GroupBox1", 4, 1, 410, 181,
                             QStringLiteral("フォント設定<font>"), style::heading());

    Label1 = makeLabel(GroupBox1, "Label1", 8, 16, QStringLiteral("サイズ (size)"), style::black());
    Label2 =
        makeLabel(GroupBox1, "Label2", 92, 16, QStringLiteral("カラー　(color)"), style::black());
    Label6 = makeLabel(GroupBox1, "Label6", 8, 160, QStringLiteral("タグ履歴"), style::black());

    ComboBox1 = makeComboBox(GroupBox1, "ComboBox1", 8, 32, 65);
    ComboBox1->addItems({QStringLiteral("なし"), QStringLiteral("1"), QStringLiteral("2"),
                         QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                         QStringLiteral("6"), QStringLiteral("7")});
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QStringLiteral("なし"));

    Button1 = make<QPushButton>(GroupBox1, "Button1", 90, 32, 75, 20);
    Button1->setText(QStringLiteral("カラーパレット"));
    applyStyle(Button1, style::black());

    GroupBox2 = makeGroupBox(GroupBox1, "GroupBox2", 181, 16, 220, 38, QStringLiteral("修飾"),
                             style::black());

    struct Box {
        QCheckBox** member;
        const char* name;
        int x;
        const char* caption;
        TextStyle look;
    };
    TextStyle bold = style::black(), italic = bold, underline = bold, strike = bold;
    bold.bold = true;
    italic.italic = true;
    underline.underline = true;
    strike.strikeOut = true;
    const Box boxes[] = {{&CheckBox1, "CheckBox1", 8, "太字", bold},
                         {&CheckBox2, "CheckBox2", 60, "斜体", italic},
                         {&CheckBox3, "CheckBox3", 114, "下線", underline},
                         {&CheckBox4, "CheckBox4", 168, "打消", strike}};
    for (const Box& b : boxes) {
        *b.member = make<QCheckBox>(GroupBox2, b.name, b.x, 15, 49, 17);
        (*b.member)->setText(QString::fromUtf8(b.caption));
        applyStyle(*b.member, b.look);
    }

    Edit1 = makeOutputField(GroupBox1, "Edit1", 8, 60, 290, style::black());
    Button3 = makeCopyButton(GroupBox1, "Button3", 304, 56);

    Memo1 = make<QPlainTextEdit>(GroupBox1, "Memo1", 8, 82, 393, 72);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setTabChangesFocus(true); // Tab moves on, as in every other field
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral("見本だよ♪"));
    memo1Text_ = Memo1->toPlainText();
    applyStyle(Memo1, style::withPixels(style::black(), 19));

    ComboBox3 = makeComboBox(GroupBox1, "ComboBox3", 56, 156, 290);
    Button10 = makeDeleteButton(GroupBox1, "Button10", 352, 156);

    // Hidden state fields: below the page area, and hidden as well so that no style's metrics
    // can bring them into view.
    Edit2_size = make<QLineEdit>(TabSheet1, "Edit2_size", 8, 192, 65, 20);
    Edit3_color = make<QLineEdit>(TabSheet1, "Edit3_color", 80, 192, 65, 20);
    Edit4_BIU = make<QLineEdit>(TabSheet1, "Edit4_BIU", 152, 192, 65, 20);
    Memo2 = make<QPlainTextEdit>(TabSheet1, "Memo2", 224, 192, 49, 25);
    Memo2->setPlainText(QStringLiteral("Memo2"));
    Button2 = make<QPushButton>(TabSheet1, "Button2", 8, 219, 97, 25);
    Button2->setText(QStringLiteral("タグ作成"));
    applyStyle(Button2, style::withBold(style::black()));
    Panel2 = make<QLabel>(TabSheet1, "Panel2", 110, 224, 25, 20);
    Panel2->setText(QStringLiteral("色"));
    Panel2->setTextFormat(Qt::PlainText);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    applyStyle(Panel2, style::withBold(style::black()));
    setBackground(Panel2, Qt::white);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit2_size, Edit3_color, Edit4_BIU, Memo2,
                                                      Button2, Panel2})
        w->setVisible(false);
}

void TForm1::wireFontPage() {
    keepTypedText(ComboBox1);
    keepTypedText(ComboBox3);
    connect(ComboBox1, &QComboBox::activated, this,
            MIRELO_HANDLER(this, ComboBox1Click, ComboBox1));
    connect(Button1, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button1Click, Button1));
    connect(CheckBox1, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox1Click, CheckBox1));
    connect(CheckBox2, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox2Click, CheckBox2));
    connect(CheckBox3, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox3Click, CheckBox3));
    connect(CheckBox4, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox4Click, CheckBox4));
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        // Restyling the preview is no change of its text.
        const QString text = Memo1->toPlainText();
        if (text == memo1Text_)
            return;
        memo1Text_ = text;
        runHandler(this, [this] { Memo1Change(Memo1); });
    });
    connect(Button2, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button2Click, Button2));
    connect(Button3, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button3Click, Button3));
    connect(Button10, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button10Click, Button10));
}

void TForm1::ComboBox1Click(QObject*) {
    const int index = ComboBox1->currentIndex();
    Edit2_size->setText(
        compose::sizeAttribute(index, index >= 0 ? ComboBox1->itemText(index) : QString()));
    Button2->click();
}

void TForm1::Button1Click(QObject*) {
    if (!ColorDialog1->Execute(this))
        return;
    const QColor color = ColorDialog1->Color;
    QPalette p = Panel2->palette();
    p.setColor(QPalette::WindowText, color);
    Panel2->setPalette(p);
    Edit3_color->setText(compose::colorAttribute(color.red(), color.green(), color.blue()));
    Button2->click();
}

void TForm1::decorationClick(QCheckBox* box, int weight) {
    GroupBox1->Tag += box->isChecked() ? weight : -weight;
    Edit4_BIU->setText(QString::number(GroupBox1->Tag));
    Button2->click();
}

void TForm1::CheckBox1Click(QObject*) {
    decorationClick(CheckBox1, compose::Bold);
}
void TForm1::CheckBox2Click(QObject*) {
    decorationClick(CheckBox2, compose::Italic);
}
void TForm1::CheckBox3Click(QObject*) {
    decorationClick(CheckBox3, compose::Underline);
}
void TForm1::CheckBox4Click(QObject*) {
    decorationClick(CheckBox4, compose::StrikeOut);
}

void TForm1::Memo1Change(QObject*) {
    Button2->click();
}

void TForm1::Button2Click(QObject*) {
    // Every run starts from the neutral preview font.
    QFont preview = Memo2->font();
    QColor previewColor = Memo2->palette().color(QPalette::Text);

    preview.setPointSize(compose::previewPointSize(ComboBox1->currentIndex()));
    if (!Edit3_color->text().isEmpty())
        previewColor = Panel2->palette().color(QPalette::WindowText);

    compose::FontTagInput in;
    in.sizeText = Edit2_size->text();
    in.colorText = Edit3_color->text();
    in.decorationCode = Edit4_BIU->text();
    in.sample = compose::firstLine(Memo1->toPlainText());

    const compose::Decoration decoration = compose::decorationFor(in.decorationCode);
    preview.setBold(decoration.style.bold);
    preview.setItalic(decoration.style.italic);
    preview.setUnderline(decoration.style.underline);
    preview.setStrikeOut(decoration.style.strikeOut);

    Memo1->setFont(preview);
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Text, previewColor);
    Memo1->setPalette(p);

    Edit1->setText(compose::fontTag(in));
}
