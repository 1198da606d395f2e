// SPDX-License-Identifier: MIT
#include "Files.h"

#include "WinPath.h"

#include <QRandomGenerator>

namespace platform::win {

QString randomLetters() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tail;
    // The array's size of 63 counts the closing zero byte; less 1, bounded gives 0 to 61, letters
    // and digits only.
    for (int i = 0; i < kRandomLetters; ++i)
        tail += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return tail;
}

// False for a missing name, and for folders, where Windows does not take this attribute as a ban
// on writing.
bool isReadOnly(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace platform::win
