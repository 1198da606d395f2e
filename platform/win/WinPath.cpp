// SPDX-License-Identifier: MIT
#include "WinPath.h"

#include <QDir>
#include <vector>

namespace platform::win {

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

QString finalPathOf(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            QString path = QString::fromWCharArray(buffer.data(), int(n));
            // The system answers in its long form, "\\?\C:\..." or "\\?\UNC\server\...".
            if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
                path = QStringLiteral("\\\\") + path.mid(8);
            else if (path.startsWith(QLatin1String("\\\\?\\")))
                path = path.mid(4);
            return QDir::fromNativeSeparators(path);
        }
        buffer.resize(n + 1);
    }
}

} // namespace platform::win
