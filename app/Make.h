// SPDX-License-Identifier: MIT
#pragma once
// Creates a child control with its object name and its place in the container.

#include <app/widgets/GroupBox.h>
#include <app/widgets/TextStyle.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

inline void place(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
}

template <typename W> W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    place(widget, x, y, w, h);
    return widget;
}

// Runs a handler of the window for a signal, with the application's error report.
#define MIRELO_HANDLER(form, method, sender)                                                       \
    [form] { runHandler(form, [form] { form->method(sender); }); }

// The shapes that recur on every page.
inline QPushButton* makeButton(QWidget* parent, const char* name, int x, int y, int w, int h,
                               const QString& caption, const TextStyle& look) {
    auto* button = make<QPushButton>(parent, name, x, y, w, h);
    button->setText(caption);
    applyStyle(button, look);
    return button;
}

// "クリップボードへ", the copy button of a tag page.
inline QPushButton* makeCopyButton(QWidget* parent, const char* name, int x, int y) {
    return makeButton(parent, name, x, y, 97, 25, QStringLiteral("クリップボードへ"),
                      style::withBold(style::black()));
}

// "DELETE" beside a history list.
inline QPushButton* makeDeleteButton(QWidget* parent, const char* name, int x, int y) {
    return makeButton(parent, name, x, y, 49, 20, QStringLiteral("DELETE"), style::black());
}

// An editable combo box that never adds typed text by itself: Enter is the window's to handle.
inline QComboBox* makeComboBox(QWidget* parent, const char* name, int x, int y, int w) {
    auto* box = make<QComboBox>(parent, name, x, y, w, 20);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    applyStyle(box, style::black());
    return box;
}

// A page's output field: an edit on aqua.
inline QLineEdit* makeOutputField(QWidget* parent, const char* name, int x, int y, int w,
                                  const TextStyle& look) {
    auto* field = make<QLineEdit>(parent, name, x, y, w, 20);
    applyStyle(field, look);
    setBackground(field, style::aqua);
    return field;
}

inline TGroupBox* makeGroupBox(QWidget* parent, const char* name, int x, int y, int w, int h,
                               const QString& title, const TextStyle& look) {
    auto* box = make<TGroupBox>(parent, name, x, y, w, h);
    box->setTitle(title);
    applyStyle(box, look);
    return box;
}

// A label shows its text as it stands, never as markup, and sizes itself to it.
inline QLabel* makeLabel(QWidget* parent, const char* name, int x, int y, const QString& text,
                         const TextStyle& look) {
    auto* label = make<QLabel>(parent, name, x, y, 0, 0);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    applyStyle(label, look);
    label->adjustSize();
    return label;
}
