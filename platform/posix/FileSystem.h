// SPDX-License-Identifier: MIT
#pragma once
// Small pieces of the file system that every save uses here: native names, the parts of a path,
// and the system's words for an error.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace platform::posix {

inline QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The folder part of a path ("." for a bare name) and the name part.
QByteArray folderOf(const QByteArray& path);
QByteArray nameOf(const QByteArray& path);

// The system's words for an error, with the path it concerns: "path: text".
QString reasonFor(const QByteArray& path, int error);

} // namespace platform::posix
