// SPDX-License-Identifier: MIT
#pragma once
// Small pieces of the file system that every save uses here: native names, the parts of a path
// (platform/PathParts.h, on the native bytes as on the toolkit's text), and the system's words
// for an error.

#include <platform/PathParts.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace platform::posix {

inline QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The system's words for an error, with the path it concerns: "path: text".
QString reasonFor(const QByteArray& path, int error);

} // namespace platform::posix
