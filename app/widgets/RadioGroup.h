// SPDX-License-Identifier: MIT
#pragma once
// A one-column radio group whose selection may be empty (ItemIndex -1).

#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QStringList>

class QRadioButton;

// A radio button in an exclusive group cannot be cleared by setChecked(false); this can.
void setRadioChecked(QRadioButton* button, bool checked);

// Of a set of radio buttons only the selected one takes the focus by Tab and by Shift+Tab, the
// first one while none is selected; the arrow keys move the choice among them.
void tabToSelectedOnly(const QList<QRadioButton*>& set);

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    // Properties, so that a form file can set them.
    Q_PROPERTY(QStringList items READ Items WRITE setItems)
    Q_PROPERTY(int itemIndex READ ItemIndex WRITE setItemIndex)
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const;
    // One radio button per text, top to bottom; none selected.
    void setItems(const QStringList& items);
    int ItemIndex() const;
    // Values below -1 select nothing and values past the last item select the last one.
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return buttons_.value(index); }
    int count() const { return int(buttons_.size()); }

protected:
    // A row answers the mouse across the group's whole width, its margins included.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRadioButton* rowAt(const QPoint& pos) const;

    QList<QRadioButton*> buttons_;
    QPointer<QRadioButton> pressed_;
};
