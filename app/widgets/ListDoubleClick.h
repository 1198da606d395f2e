// SPDX-License-Identifier: MIT
#pragma once
// A list's double-click, anywhere on the list, its empty area included.

#include <QObject>
#include <functional>

class QAbstractItemView;

// Installed on the list's viewport. A press on the empty area keeps the selection, which Qt would
// otherwise clear, so a double-click there hands over the entry the user last picked.
class ListDoubleClickFilter : public QObject {
public:
    ListDoubleClickFilter(QAbstractItemView* list, std::function<void()> onDoubleClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* list_;
    std::function<void()> onDoubleClick_;
};

// Calls onDoubleClick for every double-click on list.
void onDoubleClick(QAbstractItemView* list, std::function<void()> onDoubleClick);
