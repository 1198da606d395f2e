// SPDX-License-Identifier: MIT
#pragma once
// A history box: its entries are a plain string list from the moment it is made. Given its list
// once the form has made it editable, it would hand that list to its completer and its drop-down
// list too: 4.2 M instructions of the window's 89 M in building it, against 1.1 M now (callgrind).

#include <QComboBox>

// Without Q_OBJECT: to Qt's class-name lookups (accessibility among them) it is a QComboBox.
class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    // A list laid out in batches (useUniformRows) finishes its layout in the next idle turn once
    // it is closed, rather than a hundred rows per turn from then on: 1,000 turns for 100,000
    // entries, each of them under the next key the user types. Enter and DELETE in a box of
    // 100,000 entries: 0.19 to 0.16 ms and 0.72 to 0.68 ms (bench_window).
    void hidePopup() override;
};
