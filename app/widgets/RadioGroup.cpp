// SPDX-License-Identifier: MIT
#include "RadioGroup.h"

#include "CheckButtons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

void setRadioChecked(QRadioButton* button, bool checked) {
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
    // this one call and then put back as it was found.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

namespace {
// The arrow keys on a button of the set: Down and Right select the next one, Up and Left the one
// before, round from the last to the first, whatever the buttons' places.
class ArrowKeys final : public QObject {
public:
    ArrowKeys(const QList<QRadioButton*>& set, QObject* parent) : QObject(parent) {
        for (QRadioButton* b : set)
            set_.append(b);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys of the numeric keypad carry KeypadModifier, so that one is ignored; with
        // Shift, Ctrl or Alt held the key goes on to the button.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
        case Qt::Key_Left:
            step = -1;
            break;
        default:
            return false;
        }
        const int from = int(set_.indexOf(watched));
        if (from < 0)
            return false;
        const int n = int(set_.size());
        for (int i = 1; i < n; ++i) {
            // In C++ the remainder of a negative number is negative, hence the added n: with three
            // buttons, going up from the first gives (0 - 1) % 3 = -1, then 2, the last one.
            QRadioButton* b = set_[((from + step * i) % n + n) % n];
            // Deleted, disabled and hidden buttons are stepped over, and the search goes on in the
            // same direction.
            if (b && b->isEnabled() && b->isVisibleTo(b->window())) {
                b->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                // A click, unlike setChecked(), also emits clicked(), so listeners hear of a
                // choice made by key as they do of one made by mouse.
                b->click();
                break;
            }
        }
        // Swallowed even when no other button can be chosen; otherwise Qt's own arrow handling
        // would run and move the focus by the buttons' places.
        return true;
    }

private:
    // Guarded pointers, which turn null when a button is deleted before the filter is.
    QList<QPointer<QRadioButton>> set_;
};
} // namespace

void tabToSelectedOnly(const QList<QRadioButton*>& set) {
    if (set.isEmpty())
        return;
    // One filter serves the whole set and is deleted with its first button, so the buttons are
    // meant to live and go together.
    auto* arrows = new ArrowKeys(set, set.first());
    for (QRadioButton* b : set)
        b->installEventFilter(arrows);
    const auto settle = [set] {
        const bool anySelected =
            std::any_of(set.begin(), set.end(), [](QRadioButton* b) { return b->isChecked(); });
        for (QRadioButton* b : set) {
            // With none of three buttons checked, the first is the Tab stop; once the second is
            // checked, it alone is. The others keep ClickFocus, so the mouse can still focus them.
            const bool stop = b->isChecked() || (!anySelected && b == set.first());
            b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    // toggled() also fires for changes made in code, so the Tab stop follows setItemIndex() as
    // well as the user. Each call works out the policies of the whole set afresh, so the order in
    // which the old and new buttons report does not matter.
    for (QRadioButton* b : set)
        QObject::connect(b, &QAbstractButton::toggled, b, settle);
    settle();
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
    // Deleting a button also takes it out of the layout, ends its connections and clears pressed_
    // if it was the one held down.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (const QString& text : items) {
        // Each item answers the mouse across the whole row it takes.
        auto* b = new TRadioButton(text, this);
        layout()->addWidget(b);
        buttons_.append(b);
    }
    tabToSelectedOnly(buttons_);
}

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::setItemIndex(int index) {
    // The index is not remembered for later, so the items have to be set before it.
    if (buttons_.isEmpty())
        return;
    // With three items, 7 becomes 2, while -5 stays negative and clears the selection below.
    index = std::min(index, int(buttons_.size()) - 1);
    if (index < 0) {
        for (QRadioButton* b : buttons_)
            setRadioChecked(b, false);
        return;
    }
    buttons_[index]->setChecked(true);
}

QRadioButton* TRadioGroup::rowAt(const QPoint& pos) const {
    if (!rect().contains(pos))
        return nullptr;
    // Only the height decides, so a point in the left or right margin still finds its row; one
    // between or below the rows finds none.
    for (QRadioButton* b : buttons_)
        if (b->isVisible() && pos.y() >= b->y() && pos.y() <= b->geometry().bottom())
            return b;
    return nullptr;
}

void TRadioGroup::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : nullptr;
    if (!pressed_) {
        QGroupBox::mousePressEvent(event);
        return;
    }
    event->accept();
}

void TRadioGroup::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared in one step, so no later release can act on an old press. It is null too
    // if the button was deleted while the mouse was down.
    QPointer<QRadioButton> row = std::exchange(pressed_, nullptr);
    if (!row || event->button() != Qt::LeftButton) {
        QGroupBox::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // As a click on the button itself: released on the row it was pressed on.
    if (row != rowAt(event->position().toPoint()) || !row->isEnabled())
        return;
    // click() does not move the focus by itself, as a real mouse press on the button would.
    row->setFocus(Qt::MouseFocusReason);
    row->click();
}
