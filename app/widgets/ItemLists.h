// SPDX-License-Identifier: MIT
#pragma once
// The item lists of the history controls as plain string lists.

#include <QStringList>

class QComboBox;
class TListBox;

// Gives a history box's list one row height for all its entries: the list then never measures
// every row, however long it is; and lays it out in batches, so it opens before the last row has
// its place.
void useUniformRows(QComboBox* box);

// A box's inline completion goes through every entry again whenever its list changes, looking
// for its last prefix; emptied first, the prefix costs nothing then. The next key typed into the
// box sets it anew.
void forgetCompletionPrefix(QComboBox* box);

// Gives a history box a plain string list for its entries, none of them current.
void useHistoryModel(QComboBox* box);

// The entries; for a box that holds plain items, shared with it rather than copied.
QStringList itemsOf(const QComboBox* box);
QStringList itemsOf(const TListBox* list);
// Replaces the entries; a combo box keeps the text it shows and makes no entry current, nor
// copies one into its edit field on the way.
void setItems(QComboBox* box, const QStringList& items);
void setItems(TListBox* list, const QStringList& items);
