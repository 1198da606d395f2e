// SPDX-License-Identifier: MIT
#include "ItemLists.h"

#include "ListBox.h"

#include <QComboBox>
#include <QCompleter>
#include <QListView>
#include <QStringListModel>

namespace {
// Up to this many entries, Qt's own item model costs less to keep than to replace.
constexpr qsizetype plainListFrom = 1000;
} // namespace

void useUniformRows(QComboBox* box) {
    if (auto* view = qobject_cast<QListView*>(box->view()))
        view->setUniformItemSizes(true);
}

// The completer is null for a box that is not editable, and nothing is done then.
void forgetCompletionPrefix(QComboBox* box) {
    if (QCompleter* completer = box->completer())
        completer->setCompletionPrefix(QString());
}

QStringList itemsOf(const QComboBox* box) {
    if (const auto* plain = qobject_cast<const QStringListModel*>(box->model()))
        return plain->stringList();
    QStringList items;
    items.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QStringList itemsOf(const TListBox* list) {
    return list->items();
}

void setItems(QComboBox* box, const QStringList& items) {
    const QString text = box->currentText();
    // A box that already has a string list model keeps it whatever the new length: after 1000
    // entries, a list of 3 still comes through here.
    if (auto* plain = qobject_cast<QStringListModel*>(box->model())) {
        plain->setStringList(items);
    } else if (items.size() >= plainListFrom) {
        // The box is the model's parent, so the model is freed with it. 999 entries would take the
        // item-by-item branch below; 1000 come here.
        box->setModel(new QStringListModel(items, box));
    } else {
        box->clear();
        box->addItems(items);
    }
    // Filling an empty box can make its first entry current, so the index is reset. This also
    // empties the edit field, so the text saved at the top must be put back after it, not before.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void setItems(TListBox* list, const QStringList& items) {
    list->setItems(items);
}
