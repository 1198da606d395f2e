// SPDX-License-Identifier: MIT
#pragma once
// The POSIX variant logs under the categories of the parts it serves, so that one logging rule
// reaches both: why a save failed or left something out (the system's error text, the path), and
// why a copy runs without its marker or cannot be asked to come forward. Debug messages are off
// unless QT_LOGGING_RULES asks.

#include <QLoggingCategory>

namespace platform::posix {

Q_DECLARE_LOGGING_CATEGORY(lcSave)     // "mirelo.settings"
Q_DECLARE_LOGGING_CATEGORY(lcInstance) // "mirelo.instance"

} // namespace platform::posix
