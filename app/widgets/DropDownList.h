// SPDX-License-Identifier: MIT
#pragma once
// A history box's drop-down list opens with no entry highlighted while no entry of the box is
// picked. Qt makes the first entry current when the list first takes the focus, so Enter there
// would pick an entry the user never chose, and the first Down would skip the first entry.

#include <QObject>

class QComboBox;

// Installed on the box's list view.
class UnpickedListFilter : public QObject {
public:
    explicit UnpickedListFilter(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* box_;
};

void keepListUnpicked(QComboBox* box);
