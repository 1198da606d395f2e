// SPDX-License-Identifier: MIT
#include "Accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

bool isTabPage(const QWidget* w) {
    const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
    return stack && qobject_cast<const QTabWidget*>(stack->parentWidget());
}

// The containers whose hidden children are left out: the pages and the group boxes.
bool leavesOutHiddenChildren(const QWidget* w) {
    return qobject_cast<const QGroupBox*>(w) || isTabPage(w);
}

// isHidden() is true only for a widget hidden in its own right, not for one whose page is merely
// not the current one, so the controls of every page stay listed.
bool isConcealed(const QWidget* w) {
    return !w->isWindow() && w->isHidden() && w->parentWidget() &&
           leavesOutHiddenChildren(w->parentWidget());
}

// A page or a group box, listing only the children that are not hidden.
class ShownChildren : public QAccessibleWidget {
public:
    ShownChildren(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QObject*> children = shownChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        return int(shownChildren().indexOf(child->object()));
    }

private:
    QList<QObject*> shownChildren() const {
        QList<QObject*> shown;
        for (QObject* o : widget()->children()) {
            const auto* w = qobject_cast<const QWidget*>(o);
            if (w && !w->isWindow() && !w->isHidden())
                shown.append(o);
        }
        return shown;
    }
};

// A group box is named by its caption, as it stands; Qt's own interface would take the caption of
// the group box around it first. None of ours can be ticked, so it is a plain grouping.
class GroupBoxInterface : public ShownChildren {
public:
    explicit GroupBoxInterface(QGroupBox* box) : ShownChildren(box, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QGroupBox*>(widget())->title();
        return ShownChildren::text(t);
    }
};

// A control hidden on purpose: no text, so Qt sends nothing about its contents, and no parent
// lists it.
class ConcealedInterface : public QAccessibleWidget {
public:
    explicit ConcealedInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
};

// A combo box with its own name. Children, value and actions follow Qt's combo box: the drop-down
// list first, then the edit field of an editable box.
class ComboBoxInterface : public QAccessibleWidget {
public:
    explicit ComboBoxInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const QString value =
            box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        if (t == QAccessible::Value)
            return value;
        if (t == QAccessible::Name) {
            if (!box()->accessibleName().isEmpty())
                return box()->accessibleName();
            if (!value.isEmpty())
                return value;
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (box()->isEditable() &&
            QRect(box()->lineEdit()->mapToGlobal(QPoint(0, 0)), box()->lineEdit()->size())
                .contains(x, y))
            return child(1);
        return nullptr;
    }

    // The edit field never holds the focus itself (the box is its focus proxy), yet it is where
    // the typing goes.
    QAccessibleInterface* focusChild() const override {
        return box()->isEditable() ? child(1) : nullptr;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (isConcealed(w))
        return new ConcealedInterface(w);
    if (className == QLatin1StringView("QGroupBox"))
        return new GroupBoxInterface(static_cast<QGroupBox*>(w));
    if (className == QLatin1StringView("QComboBox"))
        return new ComboBoxInterface(static_cast<QComboBox*>(w));
    if (className == QLatin1StringView("QWidget") && isTabPage(w))
        return new ShownChildren(w, QAccessible::Client);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    // Qt asks the factory installed last first, for each class from the most derived one up.
    QAccessible::installFactory(interfaceFor);
}

void settleAccessibleInterfaces(QWidget* window) {
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const bool concealed = isConcealed(w);
        const bool page =
            !concealed && isTabPage(w) && qstrcmp(w->metaObject()->className(), "QWidget") == 0;
        if (!concealed && !page)
            continue;
        // Qt makes a widget's interface at its first accessibility event, even with no screen
        // reader about: a field whose text was set before it was hidden, or a page asked for before
        // it joined the page control, has Qt's own. Dropped, it is made again, ours, when next
        // asked for.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const bool ours = concealed ? dynamic_cast<ConcealedInterface*>(iface) != nullptr
                                    : dynamic_cast<ShownChildren*>(iface) != nullptr;
        if (iface && !ours)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}
