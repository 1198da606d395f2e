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

void TForm1::buildFormatPage() {
    GroupBox3 = makeGroupBox(TabSheet2, "GroupBox3", 4, 1, 410, 181,
                             QStringLiteral("整　形　<　></ >"), style::heading());

    Button4 = makeCopyButton(GroupBox3, "Button4", 304, 150);

    Edit6 = make<QLineEdit>(GroupBox3, "Edit6", 8, 16, 337, 20);
    applyStyle(Edit6, style::black());

    ListBox1 = make<QListWidget>(GroupBox3, "ListBox1", 8, 40, 393, 105);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->addItems({QStringLiteral("<p>段落</p>"), QStringLiteral("<big>フォント大</big>"),
                        QStringLiteral("<small>フォント小</small>"),
                        QStringLiteral("<nobr>改行しない</nobr>"),
                        QStringLiteral("<marquee>流れる文字</marquee>"),
                        QStringLiteral("<pre>そのまま表示する</pre>"),
                        QStringLiteral("<caption>タイトルを表示する</caption>"),
                        QStringLiteral("<center>中央揃え</center>")});
    applyStyle(ListBox1, style::black());

    Edit7 = makeOutputField(GroupBox3, "Edit7", 8, 152, 289, style::black());
    Edit7->setText(QStringLiteral("タグ見本だよ♪"));

    Button11 = makeDeleteButton(GroupBox3, "Button11", 352, 16);
}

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
