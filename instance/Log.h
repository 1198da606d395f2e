// SPDX-License-Identifier: MIT
#pragma once
// The single-instance guard's own log: why a copy runs without its marker, cannot be asked to
// come forward, or could not ask the first copy (the system's error text, the path). Debug
// messages are off unless QT_LOGGING_RULES asks.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInstance)
