// SPDX-License-Identifier: MIT
// The system's About box: ShellAboutW, owned by the window, with the system's default picture
// (no icon is passed). The title holds no "#", so the system shows it whole, in the title bar and
// on the box's first line, with words of its own.
#include <platform/AboutBox.h>

#include <QWidget>
#include <windows.h>

#include <shellapi.h>
#include <string>

namespace platform {

bool showSystemAboutBox(QWidget* owner, const QString& title, const QString& details) {
    const HWND window = owner ? HWND(owner->window()->winId()) : nullptr;
    // The box's text control breaks lines at "\r\n".
    QString lines = details;
    lines.remove(QLatin1Char('\r'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::wstring app = title.toStdWString();
    const std::wstring other = lines.toStdWString();
    ShellAboutW(window, app.c_str(), other.c_str(), nullptr);
    return true;
}

} // namespace platform
