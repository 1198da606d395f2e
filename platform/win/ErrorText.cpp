// SPDX-License-Identifier: MIT
#include "ErrorText.h"

#include <QDir>

namespace platform::win {

QString systemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system makes the buffer itself and stores its
    // address in the pointer, hence the cast of &buffer and the LocalFree below. No arguments are
    // passed, so inserts such as %1 must stay unexpanded.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (n > 0 && buffer)
        text = QString::fromWCharArray(buffer, int(n)).trimmed();
    if (buffer)
        LocalFree(buffer);
    if (text.isEmpty())
        text = QStringLiteral("error %1").arg(error);
    return text;
}

QString reasonFor(const QString& path, DWORD error) {
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + systemErrorText(error);
}

} // namespace platform::win
