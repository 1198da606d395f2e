// SPDX-License-Identifier: MIT
#pragma once
// The system's own words for a Win32 error, for the logs: the user sees only the program's fixed
// messages, the log says what the system said and about which path.

#include <QString>

#include <windows.h>

namespace platform::win {

// FormatMessageW's text for error (without the line break it ends with), or "error N" when the
// system has no text for it.
QString systemErrorText(DWORD error);
// "path: text", as the Linux build words its reasons.
QString reasonFor(const QString& path, DWORD error);

} // namespace platform::win
