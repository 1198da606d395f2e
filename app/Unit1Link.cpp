// The link page: a web or mail link from the current text of its address list.

#include "Unit1.h"

#include "Dialogs.h"
#include "LinkTag.h"
#include "Make.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

void TForm1::buildLinkPage() {
    GroupBox4 = make<TGroupBox>(TabSheet4, "GroupBox4", 4, 1, 410, 104);
    GroupBox4->setTitle(QStringLiteral("リンク　<a href=></a>"));
    applyStyle(GroupBox4, style::heading());

    Edit5 = make<QLineEdit>(GroupBox4, "Edit5", 8, 76, 289, 20);
    applyStyle(Edit5, style::black());
    setBackground(Edit5, style::aqua);
    Button5 = make<QPushButton>(GroupBox4, "Button5", 304, 72, 97, 25);
    Button5->setText(QStringLiteral("クリップボードへ"));
    applyStyle(Button5, style::withBold(style::black()));

    const TextStyle compose = style::withBold(style::withPixels(style::black(), 13));
    Button12 = make<QPushButton>(GroupBox4, "Button12", 8, 20, 49, 25);
    Button12->setText(QStringLiteral("URL"));
    setPlainToolTip(Button12, QStringLiteral("<a href=\"http://\"></a>"));
    Button13 = make<QPushButton>(GroupBox4, "Button13", 8, 44, 49, 25);
    Button13->setText(QStringLiteral("MAIL"));
    setPlainToolTip(Button13, QStringLiteral("<a href=\"mailto:\"></a>"));
    for (QPushButton* b : {Button12, Button13})
        applyStyle(b, compose);

    ComboBox4 = make<QComboBox>(GroupBox4, "ComboBox4", 64, 22, 281, 20);
    ComboBox5 = make<QComboBox>(GroupBox4, "ComboBox5", 64, 46, 281, 20);
    for (QComboBox* c : {ComboBox4, ComboBox5}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        applyStyle(c, style::black());
    }
    Button14 = make<QPushButton>(GroupBox4, "Button14", 352, 22, 49, 20);
    Button15 = make<QPushButton>(GroupBox4, "Button15", 352, 46, 49, 20);
    for (QPushButton* b : {Button14, Button15}) {
        b->setText(QStringLiteral("DELETE"));
        applyStyle(b, style::black());
    }
}

void TForm1::wireLinkPage() {
    keepTypedText(ComboBox4);
    keepTypedText(ComboBox5);
    connect(Button12, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button12Click, Button12));
    connect(Button13, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button13Click, Button13));
    onKeyPress(ComboBox4, [this](QObject* sender, QChar& key) {
        runHandler(this, [&] { ComboBox4KeyPress(sender, key); });
    });
    onKeyPress(ComboBox5, [this](QObject* sender, QChar& key) {
        runHandler(this, [&] { ComboBox5KeyPress(sender, key); });
    });
    connect(Button14, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button14Click, Button14));
    connect(Button15, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button15Click, Button15));
    connect(Button5, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button5Click, Button5));
}

void TForm1::Button12Click(QObject*) {
    Edit5->setText(compose::webLink(ComboBox4->currentText()));
}

void TForm1::Button13Click(QObject*) {
    Edit5->setText(compose::mailLink(ComboBox5->currentText()));
}

void TForm1::ComboBox4KeyPress(QObject*, QChar& Key) {
    comboEnterToAdd(ComboBox4, Key);
}

void TForm1::ComboBox5KeyPress(QObject*, QChar& Key) {
    comboEnterToAdd(ComboBox5, Key);
}

void TForm1::Button14Click(QObject*) {
    comboDelete(ComboBox4);
}

void TForm1::Button15Click(QObject*) {
    comboDelete(ComboBox5);
}

void TForm1::Button5Click(QObject*) {
    copyOut(Edit5);
}
