// SPDX-License-Identifier: MIT
// The formatting page: a list of tag samples handed to the output field on a double-click.

#include "Unit1.h"

#include "Dialogs.h"
#include "Make.h"
#include <app/widgets/ItemLists.h>
#include <app/widgets/KeyPressFilter.h>
#include <app/widgets/ListDoubleClick.h>
#include <compose/History.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <stdexcept>
#include <string>

void TForm1::wireFormatPage() {
    onDoubleClick(ListBox1, [this] { runHandler(this, [this] { ListBox1DblClick(ListBox1); }); });
    onKeyPress(Edit6, [this](QObject* sender, QChar& key) {
        runHandler(this, [&] { Edit6KeyPress(sender, key); });
    });
    connect(Button11, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button11Click, Button11));
    connect(Button4, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button4Click, Button4));
}

void TForm1::ListBox1DblClick(QObject*) {
    const int index = selectedIndex(ListBox1);
    if (index < 0 || index >= ListBox1->count())
        throw std::out_of_range("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (" + std::to_string(index) + ")");
    // The entry is handed over as it stands, whatever it holds.
    Edit7->setText(ListBox1->item(index)->text());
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
    const int index = selectedIndex(ListBox1);
    if (index >= 0)
        delete ListBox1->takeItem(index);
    Edit6->setFocus();
}

void TForm1::Button4Click(QObject*) {
    copyOut(Edit7);
}
