// SPDX-License-Identifier: MIT
#include "FileSystem.h"

#include <algorithm>

namespace inifile {

// Splits a path at its last slash: "/a" gives "/" and "a", since at least one character is kept.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return path.left(std::max<qsizetype>(slash, 1));
}

// Without a slash, -1 + 1 starts at 0 and keeps the whole path.
QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace inifile
