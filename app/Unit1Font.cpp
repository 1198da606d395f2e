// SPDX-License-Identifier: MIT
// The font page: size, colour and decorations around a sample text, previewed in Memo1.

#include "Unit1.h"

#include "Dialogs.h"
#include "Wire.h"
#include <compose/FontTag.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// Turns the page's choices into a tag in Edit1 and a matching preview in Memo1. Handlers for size,
// colour and decorations each store their part in a field (Edit2_size, Edit3_color, Edit4_BIU) and
// then click Button2, whose handler rebuilds the tag and preview from the stored parts. The chosen
// colour also lives in Panel2's palette, and the decoration sum in GroupBox1's Tag. A part must
// therefore be stored before Button2 is clicked.
void TForm1::wireFontPage() {
    keepTypedText(ComboBox1);
    keepTypedText(ComboBox3);
    wire(this, ComboBox1, &QComboBox::activated, &TForm1::ComboBox1Click);
    wire(this, Button1, &QPushButton::clicked, &TForm1::Button1Click);
    wire(this, CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
    wire(this, CheckBox2, &QCheckBox::toggled, &TForm1::CheckBox2Click);
    wire(this, CheckBox3, &QCheckBox::toggled, &TForm1::CheckBox3Click);
    wire(this, CheckBox4, &QCheckBox::toggled, &TForm1::CheckBox4Click);
    // Memo1's change handler runs on a real change of its text: restyling the preview is none.
    memo1Text_ = Memo1->toPlainText();
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Memo1->toPlainText();
        if (text == memo1Text_)
            return;
        // Stored before the handler runs: it restyles Memo1 through Button2, and a textChanged
        // raised by that finds equal text and stops here instead of recursing.
        memo1Text_ = text;
        runHandler(this, [this] { Memo1Change(Memo1); });
    });
    wire(this, Button2, &QPushButton::clicked, &TForm1::Button2Click);
    wire(this, Button3, &QPushButton::clicked, &TForm1::Button3Click);
    wire(this, Button10, &QPushButton::clicked, &TForm1::Button10Click);
}

void TForm1::ComboBox1Click(QObject*) {
    const int index = ComboBox1->currentIndex();
    Edit2_size->setText(
        compose::sizeAttribute(index, index >= 0 ? ComboBox1->itemText(index) : QString()));
    Button2->click();
}

void TForm1::Button1Click(QObject*) {
    // A cancelled dialog leaves the colour, the tag and the preview as they were.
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
    // A running sum, right only because toggled fires on real changes: checking bold, then italic,
    // gives Bold + Italic, and unchecking bold leaves Italic. A call without a change would count
    // a weight twice.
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
    // Panel2 has a text colour even before one is picked, so the field decides whether it counts;
    // while empty, Memo2's colour stays.
    if (!Edit3_color->text().isEmpty())
        previewColor = Panel2->palette().color(QPalette::WindowText);

    compose::FontTagInput in;
    in.sizeText = Edit2_size->text();
    in.colorText = Edit3_color->text();
    in.decorationCode = Edit4_BIU->text();
    in.sample = compose::firstLine(Memo1->toPlainText());

    // Decoded from the same code the tag receives, not from the check boxes, so preview and tag
    // share one source.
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
