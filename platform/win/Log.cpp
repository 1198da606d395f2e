// SPDX-License-Identifier: MIT
#include "Log.h"

namespace platform::win {
Q_LOGGING_CATEGORY(lcWinSettings, "mirelo.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWinInstance, "mirelo.instance", QtInfoMsg)
} // namespace platform::win
