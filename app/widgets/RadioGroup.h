// SPDX-License-Identifier: MIT
#pragma once
// A one-column radio group whose selection may be empty (ItemIndex -1).

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

// A radio button in an exclusive group cannot be cleared by setChecked(false); this can.
void setRadioChecked(QRadioButton* button, bool checked);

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

private:
    QList<QRadioButton*> buttons_;
};
