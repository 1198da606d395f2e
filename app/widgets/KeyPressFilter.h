// SPDX-License-Identifier: MIT
#pragma once
// Key-press handlers that see each typed character before the control does, and may swallow it.

#include <QChar>
#include <QObject>
#include <functional>

class QWidget;

// handler(sender, key) for each character typed; a handler that sets the key to the null
// character swallows it. Enter is passed as character 13.
using KeyPressHandler = std::function<void(QObject* sender, QChar& key)>;

class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject* parent, KeyPressHandler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyPressHandler handler_;
};

// Calls handler for each character typed into w.
void onKeyPress(QWidget* w, KeyPressHandler handler);
