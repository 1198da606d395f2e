// SPDX-License-Identifier: MIT
// Windows has no end signals: a log off or a shut down reaches the program as
// WM_QUERYENDSESSION and WM_ENDSESSION, which Qt's session manager turns into its commit request,
// and the program saves there. So nothing here ever asks for the end.
#include <platform/SessionEnd.h>

namespace platform {

struct SessionEnd::State {};

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {}

SessionEnd::~SessionEnd() = default;

void SessionEnd::endWithin(int) {}

} // namespace platform
