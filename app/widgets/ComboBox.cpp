// SPDX-License-Identifier: MIT
#include "ComboBox.h"

#include "ItemLists.h"

#include <QListView>
#include <algorithm>

namespace {
// Qt's own batch: the first rows of a long list are in place at once when it opens.
constexpr int openingBatch = 100;
} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    useHistoryModel(this);
}

void TComboBox::showPopup() {
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setBatchSize(openingBatch);
    QComboBox::showPopup();
}

void TComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (auto* list = qobject_cast<QListView*>(view());
        list && list->layoutMode() == QListView::Batched)
        list->setBatchSize(std::max(openingBatch, count()));
}
