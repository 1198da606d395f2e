// SPDX-License-Identifier: MIT
#pragma once
// The Windows variant logs under the program's own categories: the settings' ("mirelo.settings":
// why a save or a read failed) and the single-instance guard's ("mirelo.instance"). Debug messages
// are off unless QT_LOGGING_RULES asks.

#include <QLoggingCategory>

namespace platform::win {
Q_DECLARE_LOGGING_CATEGORY(lcWinSettings)
Q_DECLARE_LOGGING_CATEGORY(lcWinInstance)
} // namespace platform::win
