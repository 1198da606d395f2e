// SPDX-License-Identifier: MIT
#pragma once
// A list box of plain strings: a list view over a string list. Rows are all one line of the same
// font, so the view takes their height from the first and never measures the others; a list of
// any length lays out and shows at once, and the strings are held once, without an item object
// each.

#include <QListView>
#include <QStringList>

class QStringListModel;

class TListBox : public QListView {
    Q_OBJECT
    // The designed entries, as the form file gives them.
    Q_PROPERTY(QStringList items READ items WRITE setItems)
public:
    explicit TListBox(QWidget* parent = nullptr);

    int count() const;
    QString itemText(int row) const;
    // The entries, shared with the list: no copy is made until one of them changes.
    QStringList items() const;
    // Replaces the entries in one step; no entry is selected afterwards.
    void setItems(const QStringList& items);
    void addItem(const QString& text);
    void removeItem(int row);
    // The selected entry, or -1 when none is selected.
    int selectedIndex() const;
    // Rows as high as the font's line, but no higher than lets `rows` of them show whole: a face
    // whose line is taller than the designed one would otherwise cut the last designed entry.
    void fitRows(int rows);

private:
    QStringListModel* model_;
};
