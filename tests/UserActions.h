// SPDX-License-Identifier: MIT
#pragma once
// What a user does to the window, as mouse and key events on its widgets. The helpers return what
// a test needs to check; the test itself asserts.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace user {

// Where a click lands: on the box of a check box or radio button, the middle of anything else.
inline QPoint clickPoint(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    if (qobject_cast<QCheckBox*>(button))
        return button->style()
            ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button)
            .center();
    if (qobject_cast<QRadioButton*>(button))
        return button->style()
            ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button)
            .center();
    return button->rect().center();
}

inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, clickPoint(button));
}

// Clicks the tab of a page; true when the page is shown then.
inline bool openPage(QTabWidget* pages, QWidget* page) {
    QTabBar* tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(page)).center());
    return pages->currentWidget() == page;
}

// Types text at the cursor, one key a character; a line break is the Enter key.
inline void type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(w, Qt::Key_Return);
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Selects the whole text and types over it; an empty text deletes it.
inline void retype(QWidget* w, const QString& text) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        type(w, text);
}

// Opens the box's list with Alt+Down, walks to the entry with the arrow keys and takes it with
// Enter. True when the entry was taken and the list closed.
inline bool pickWithKeys(QComboBox* box, int index) {
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* list = box->view();
    if (!list->isVisible())
        return false;
    const int from = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
    for (int row = from; row < index; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    for (int row = from; row > index; --row)
        QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    return !list->isVisible() && box->currentIndex() == index;
}

// A click on the box's arrow, which opens its list.
inline void clickArrow(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
}

// Opens the box's list with a click on its arrow and clicks the entry. The list ignores a release
// that comes within a double-click's time of its opening, so the second click waits that long.
inline bool pickWithMouse(QComboBox* box, int index) {
    clickArrow(box);
    QAbstractItemView* list = box->view();
    if (!list->isVisible())
        return false;
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect entry = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    return !list->isVisible() && box->currentIndex() == index;
}

// The middle of a list entry, scrolled into view first.
inline QPoint pointOfRow(QAbstractItemView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

inline void clickAt(QAbstractItemView* list, const QPoint& at) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A double-click: press, release, press, double-click, release.
inline void doubleClickAt(QAbstractItemView* list, const QPoint& at) {
    QWidget* viewport = list->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

} // namespace user
