// SPDX-License-Identifier: MIT
#include "ListDoubleClick.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

// Hands a list's double-clicks to a callback by watching its viewport's mouse events.
// onDoubleClick creates the filter as a child of the list, so the list deletes it and list_ stays
// valid for the filter's working life.
ListDoubleClickFilter::ListDoubleClickFilter(QAbstractItemView* list,
                                             std::function<void()> onDoubleClick)
    : QObject(list), list_(list), onDoubleClick_(std::move(onDoubleClick)) {}

bool ListDoubleClickFilter::eventFilter(QObject*, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    const bool onEntry =
        list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid();
    if (type == QEvent::MouseButtonDblClick)
        onDoubleClick_();
    // True keeps a press off the entries from reaching the view; one on an entry goes on as usual.
    return !onEntry;
}

void onDoubleClick(QAbstractItemView* list, std::function<void()> onDoubleClick) {
    list->viewport()->installEventFilter(new ListDoubleClickFilter(list, std::move(onDoubleClick)));
}
