// SPDX-License-Identifier: MIT
#pragma once
// The settings' own log: why a read or a save failed (the system's error text and the path), which
// the user sees only as a fixed message. Debug messages are off unless QT_LOGGING_RULES asks.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)
