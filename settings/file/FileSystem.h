// SPDX-License-Identifier: MIT
#pragma once
// Small pieces of the file system that every save uses: names, links, rights, whole writes.

#include <QByteArray>
#include <QString>
#include <functional>

namespace inifile {

// The folder part of a path ("." for a bare name) and the name part.
QByteArray folderOf(const QByteArray& path);
QByteArray nameOf(const QByteArray& path);
// The file a chain of symbolic links ends at (which may not exist), or path itself.
QByteArray followLinks(QByteArray path);
// access() with the effective user's rights, as the save will be made.
bool mayAccess(const QByteArray& path, int mode);

// Writes all n bytes, going on after interruptions; false with errno set on a failure.
bool writeAll(int fd, const char* p, qsizetype n);
// Makes a rename or an unlink in the folder durable.
bool syncFolder(const QByteArray& folder);

// The system's words for an error, with the path it concerns: "path: text".
QString reasonFor(const QByteArray& path, int error);

// A text written piece by piece into a sink that may refuse a piece (a failed write).
using Sink = std::function<bool(const char* data, qsizetype size)>;
using Text = std::function<bool(const Sink& sink)>;

} // namespace inifile
