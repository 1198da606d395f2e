// SPDX-License-Identifier: MIT
// Built without X11: a window comes forward without handing on a startup id.
#include "WindowFront.h"

void passStartupId(QWidget*, const QByteArray&) {}
