// SPDX-License-Identifier: MIT
// The link page: a web or mail link from the current text of its address list.

#include "Unit1.h"

#include "Dialogs.h"
#include "Make.h"
#include <app/widgets/KeyPressFilter.h>
#include <compose/LinkTag.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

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
