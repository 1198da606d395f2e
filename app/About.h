// SPDX-License-Identifier: MIT
#pragma once
// The maker's notice and home page, shown on the settings page and in the About box.

#include <QString>

namespace about {
inline const QString title = QStringLiteral("Mirelo Ver 1.10");
inline const QString copyrightFirst = QStringLiteral("Copyright (C) 2026");
inline const QString copyrightSecond = QStringLiteral("Mirelo Project");
inline const QString homePage = QStringLiteral("https://mirelo.example.org/");
// The About box's two lines: the copyright notice, then the home page address.
inline QString details() {
    return copyrightFirst + QLatin1Char(' ') + copyrightSecond + QStringLiteral("\r\n") + homePage +
           QStringLiteral("\r\n");
}
} // namespace about
