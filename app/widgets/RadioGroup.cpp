// SPDX-License-Identifier: MIT
#include "RadioGroup.h"

#include "CheckButtons.h"

#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

// Keeps a column of radio buttons whose selection can also be taken away. Clearing a checked
// button lifts its exclusivity for one call and then puts it back, since Qt would ignore the call
// otherwise.
void setRadioChecked(QRadioButton* button, bool checked) {
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setSpacing(0);
}

QStringList TRadioGroup::Items() const {
    QStringList items;
    for (const QRadioButton* b : buttons_)
        items.append(b->text());
    return items;
}

void TRadioGroup::setItems(const QStringList& items) {
    // Deleting a button also takes it out of the layout; the list is emptied at once so that no
    // dead pointer stays in it.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (const QString& text : items) {
        // Each item answers the mouse across the whole row it takes.
        auto* b = new TRadioButton(text, this);
        layout()->addWidget(b);
        buttons_.append(b);
    }
}

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::setItemIndex(int index) {
    if (buttons_.isEmpty())
        return;
    // With three items, 7 becomes 2, while -1 stays and clears the buttons below.
    index = std::min(index, int(buttons_.size()) - 1);
    if (index < 0) {
        for (QRadioButton* b : buttons_)
            setRadioChecked(b, false);
        return;
    }
    // Exclusivity among the siblings clears the former choice.
    buttons_[index]->setChecked(true);
}
