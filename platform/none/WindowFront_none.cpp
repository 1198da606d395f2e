// SPDX-License-Identifier: MIT
// Built without X11: a window comes forward without handing on a startup id.
#include <platform/posix/X11Side.h>

namespace platform::posix {

void passStartupId(QWidget*, const QByteArray&) {}

} // namespace platform::posix
