// SPDX-License-Identifier: MIT
// The link page: a web or mail link from the current text of its address list.

#include "Unit1.h"

#include "Dialogs.h"
#include "Wire.h"
#include <compose/LinkTag.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Connects the page's two address lists and its buttons to handlers that put a finished link into
// Edit5. ComboBox4 feeds webLink and ComboBox5 feeds mailLink, and both results land in Edit5, so
// the later one replaces the earlier. Button5 then passes Edit5 to copyOut, which means a link has
// to be made before there is a new one to copy.
void TForm1::wireLinkPage() {
    keepTypedText(ComboBox4);
    keepTypedText(ComboBox5);
    wire(this, Button12, &QPushButton::clicked, &TForm1::Button12Click);
    wire(this, Button13, &QPushButton::clicked, &TForm1::Button13Click);
    wireKeyPress(this, ComboBox4, &TForm1::ComboBox4KeyPress);
    wireKeyPress(this, ComboBox5, &TForm1::ComboBox5KeyPress);
    wire(this, Button14, &QPushButton::clicked, &TForm1::Button14Click);
    wire(this, Button15, &QPushButton::clicked, &TForm1::Button15Click);
    wire(this, Button5, &QPushButton::clicked, &TForm1::Button5Click);
}

void TForm1::Button12Click(QObject*) {
    Edit5->setText(compose::webLink(ComboBox4->currentText()));
}

void TForm1::Button13Click(QObject*) {
    Edit5->setText(compose::mailLink(ComboBox5->currentText()));
}

// Key is a reference that reaches back to KeyPressFilter: if it is null on return, the box never
// sees the key.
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
