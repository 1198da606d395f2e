// SPDX-License-Identifier: MIT
#include "ItemLists.h"

#include "ListBox.h"

#include <QComboBox>
#include <QCompleter>
#include <QListView>
#include <QStringListModel>

namespace {
// A history box's entries, as plain strings. While a new list goes in, no entry is enabled: a box
// whose list is replaced makes its first enabled entry current, which copies that entry into the
// edit field and lays it out there, however long it is.
class HistoryModel final : public QStringListModel {
public:
    using QStringListModel::QStringListModel;

    void fill(const QStringList& items) {
        filling_ = true;
        setStringList(items);
        filling_ = false;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Qt::ItemFlags flags = QStringListModel::flags(index);
        return filling_ ? flags & ~Qt::ItemIsEnabled : flags;
    }

private:
    bool filling_ = false;
};

HistoryModel* historyModelOf(QComboBox* box) {
    if (auto* model = dynamic_cast<HistoryModel*>(box->model()))
        return model;
    // Installed on an empty box, or its entries carried over: either way none becomes current.
    const QStringList entries = itemsOf(box);
    const QString text = box->currentText();
    auto* model = new HistoryModel(box);
    box->setModel(model);
    model->fill(entries);
    box->setCurrentIndex(-1);
    box->setEditText(text);
    return model;
}
} // namespace

void useHistoryModel(QComboBox* box) {
    historyModelOf(box);
}

void useUniformRows(QComboBox* box) {
    if (auto* view = qobject_cast<QListView*>(box->view())) {
        view->setUniformItemSizes(true);
        // Laid out a hundred rows at a time between events: the first opening of a list of
        // 100,000 entries takes 1.0-1.3 ms instead of 6-8 ms (bench_window).
        view->setLayoutMode(QListView::Batched);
    }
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
    HistoryModel* model = historyModelOf(box);
    const QString text = box->currentText();
    model->fill(items);
    // The new list empties the edit field; what the user had typed there comes back.
    box->setEditText(text);
}

void setItems(TListBox* list, const QStringList& items) {
    list->setItems(items);
}
