// SPDX-License-Identifier: MIT
#include "ComboBox.h"

#include "ItemLists.h"

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    useHistoryModel(this);
}
