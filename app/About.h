// SPDX-License-Identifier: MIT
#pragma once
// The maker's notice and home page, shown on the settings page and in the About box.

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <string>

// The build's choice of home page (MIRELO_HOMEPAGE), and where the documentation is installed.
#include "app/HomePageConfig.h"

namespace about {
inline const QString title = QStringLiteral("Mirelo Ver 1.10");
inline const QString copyrightFirst = QStringLiteral("Copyright (C) 2026");
inline const QString copyrightSecond = QStringLiteral("Mirelo Project");

// The home page's address. A build may name a web page of its own; without one it is the user's
// documentation, which is always there: the copy installed with the program (found from the
// program's folder, so an unpacked package finds its own), else the one beside the program in a
// build or portable folder, else where a package installs it. Before the application exists
// (--help) the program's folder is unknown, and the installed copy is named.
inline QString homePageAddress() {
    const QString configured = QStringLiteral(MIRELO_HOMEPAGE);
    if (!configured.isEmpty())
        return configured;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        for (const char* relative : {MIRELO_DOCS_FROM_PROGRAM, MIRELO_DOCS_BESIDE_PROGRAM}) {
            const QFileInfo page(dir + QLatin1Char('/') + QString::fromUtf8(relative));
            if (page.isFile())
                return QUrl::fromLocalFile(page.canonicalFilePath()).toString();
        }
    }
    return QUrl::fromLocalFile(QStringLiteral(MIRELO_DOCS_INSTALLED)).toString();
}

// The address, read anew wherever it is used, since the program's folder is known only once the
// application exists.
struct HomePage {
    QString toString() const { return homePageAddress(); }
    std::string toStdString() const { return toString().toStdString(); }
    operator QString() const { return toString(); }
};
inline const HomePage homePage;

// The About box's two lines: the copyright notice, then the home page address.
inline QString details() {
    return copyrightFirst + QLatin1Char(' ') + copyrightSecond + QStringLiteral("\r\n") +
           homePage.toString() + QStringLiteral("\r\n");
}
} // namespace about
