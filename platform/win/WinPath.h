// SPDX-License-Identifier: MIT
#pragma once
// Paths between the toolkit ('/' between the parts) and the system's wide-character calls.

#include <QString>
#include <string>

#include <windows.h>

namespace platform::win {

// The path as the system's calls take it: UTF-16, '\' between the parts.
std::wstring wide(const QString& path);
// The path of what handle is open on, links resolved, as the toolkit writes it; empty when the
// system cannot tell.
QString finalPathOf(HANDLE handle);

} // namespace platform::win
