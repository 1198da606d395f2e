// SPDX-License-Identifier: MIT
#include "Log.h"

namespace platform::posix {

// Both categories start at info level, so debug messages are dropped by default.
Q_LOGGING_CATEGORY(lcSave, "mirelo.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInstance, "mirelo.instance", QtInfoMsg)

} // namespace platform::posix
