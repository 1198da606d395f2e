// SPDX-License-Identifier: MIT
#include "ListBox.h"

#include <QItemSelectionModel>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Every row one height.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width is still measured from the text, so a long entry can be scrolled sideways;
        // only the height is replaced.
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};
} // namespace

TListBox::TListBox(QWidget* parent) : QListView(parent), model_(new QStringListModel(this)) {
    setModel(model_);
    setUniformItemSizes(true);
    // Entries are picked and handed over, never edited in place.
    setEditTriggers(NoEditTriggers);
}

int TListBox::count() const {
    return model_->rowCount();
}

QString TListBox::itemText(int row) const {
    // The row has to exist: at() asserts on -1 or on count(), so a result of selectedIndex() needs
    // its -1 ruled out first.
    return model_->stringList().at(row);
}

QStringList TListBox::items() const {
    return model_->stringList();
}

void TListBox::setItems(const QStringList& items) {
    model_->setStringList(items);
}

void TListBox::addItem(const QString& text) {
    const int row = model_->rowCount();
    // The new row starts out empty and gets its text from setData(); with three entries it is row
    // 3.
    model_->insertRows(row, 1);
    model_->setData(model_->index(row), text);
}

void TListBox::removeItem(int row) {
    model_->removeRows(row, 1);
}

int TListBox::selectedIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::fitRows(int rows) {
    const int line = fontMetrics().height();
    // For example, 98 pixels for 7 rows leave 14 each, so a 17 pixel line is cut down to 14. A
    // count of 0 is taken as 1, which keeps the division valid.
    const int room = contentsRect().height() / std::max(rows, 1);
    // A view does not own its delegate, so each call has to dispose of the one before;
    // deleteLater() keeps it alive while setItemDelegate() detaches from it.
    if (QAbstractItemDelegate* old = itemDelegate(); old && old->parent() == this)
        old->deleteLater();
    setItemDelegate(new RowDelegate(std::max(1, std::min(line, room)), this));
}
