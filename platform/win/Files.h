// SPDX-License-Identifier: MIT
#pragma once
// What the Windows file steps share: the attributes a replacement keeps, the check for a file made
// read-only, and the letters that make a name of its own.

#include <QString>

#include <windows.h>

namespace platform::win {

// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Six random letters or digits, for a name of one's own beside another.
QString randomLetters();
constexpr int kRandomLetters = 6;

// A file made read-only on purpose is never written, even where the system would let this user
// write it anyway (an administrator's rights, or root's under Wine).
bool isReadOnly(const QString& path);

} // namespace platform::win
