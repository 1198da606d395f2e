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
    // Qt closes the list whenever the box is hidden too, open or not: only a list that was open
    // has a layout under way.
    auto* list = qobject_cast<QListView*>(view());
    const bool open = list && list->isVisible();
    QComboBox::hidePopup();
    if (open && list->layoutMode() == QListView::Batched)
        list->setBatchSize(std::max(openingBatch, count()));
}
