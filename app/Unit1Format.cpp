// SPDX-License-Identifier: MIT
// The formatting page: a list of tag samples handed to the output field on a double-click.

#include "Unit1.h"

#include "Dialogs.h"
#include "Wire.h"
#include <app/widgets/ItemLists.h>
#include <app/widgets/ListBox.h>
#include <compose/History.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>
#include <string>

void TForm1::wireFormatPage() {
    wireDoubleClick(this, ListBox1, &TForm1::ListBox1DblClick);
    wireKeyPress(this, Edit6, &TForm1::Edit6KeyPress);
    wire(this, Button11, &QPushButton::clicked, &TForm1::Button11Click);
    wire(this, Button4, &QPushButton::clicked, &TForm1::Button4Click);
}

void TForm1::ListBox1DblClick(QObject*) {
    const int index = ListBox1->selectedIndex();
    if (index < 0 || index >= ListBox1->count())
        throw std::out_of_range("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (" + std::to_string(index) + ")");
    // The entry is handed over as it stands, whatever it holds.
    Edit7->setText(ListBox1->itemText(index));
}

void TForm1::Edit6KeyPress(QObject*, QChar& Key) {
    const QString text = Edit6->text();
    if (!compose::enterAdds(Key, text, itemsOf(ListBox1)))
        return;
    Key = QChar();
    ListBox1->addItem(text);
    Edit6->clear();
}

void TForm1::Button11Click(QObject*) {
    const int index = ListBox1->selectedIndex();
    if (index >= 0) {
        ListBox1->removeItem(index);
        // Qt selects a neighbour in place of a removed current entry; after DELETE no entry is
        // selected, so a second DELETE removes nothing and a double-click reports the index.
        ListBox1->selectionModel()->clear();
    }
    Edit6->setFocus();
}

void TForm1::Button4Click(QObject*) {
    copyOut(Edit7);
}
