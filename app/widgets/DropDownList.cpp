// SPDX-License-Identifier: MIT
#include "DropDownList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

UnpickedListFilter::UnpickedListFilter(QComboBox* box) : QObject(box), box_(box) {}

bool UnpickedListFilter::eventFilter(QObject*, QEvent* event) {
    // Setting "no current entry" before the view sees the focus tells it that the empty current
    // is meant, so it does not put its own there.
    if (event->type() == QEvent::FocusIn && box_->currentIndex() < 0 &&
        !box_->view()->currentIndex().isValid())
        box_->view()->setCurrentIndex(QModelIndex());
    return false;
}

void keepListUnpicked(QComboBox* box) {
    box->view()->installEventFilter(new UnpickedListFilter(box));
}
