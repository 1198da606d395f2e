// SPDX-License-Identifier: MIT
#pragma once
// The item lists of the history controls as plain string lists.

#include <QStringList>

class QComboBox;
class QListWidget;

QStringList itemsOf(const QComboBox* box);
QStringList itemsOf(const QListWidget* list);
// Replaces the entries; a combo box keeps the text it shows and selects no entry.
void setItems(QComboBox* box, const QStringList& items);
void setItems(QListWidget* list, const QStringList& items);
// The selected entry of a list box, or -1 when none is selected.
int selectedIndex(const QListWidget* list);
