// SPDX-License-Identifier: MIT
#pragma once
// What is at the file's name decides how it is read and how it is saved. A folder, FIFO, socket
// or device is never opened, so nothing blocks and nothing endless is read; it is never written.

#include "Digest.h"
#include "FileSystem.h"

#include <QString>
#include <optional>

namespace settings::file {

enum class Found {
    Missing,    // nothing there: a save creates the file
    Regular,    // a regular file, opened for reading
    NotAFile,   // a folder, FIFO, socket or device
    Unreadable, // a file that cannot be opened or read
    TooLarge,   // a file larger than the reader takes
};

// The file at path (through any links), open for reading when it is a regular file of at most
// limit bytes.
struct Opened {
    Found found = Found::Missing;
    platform::ReadFile file; // open when found is Regular
    qint64 size = 0;
    QString reason; // why it is not Regular or Missing
};
Opened openForReading(const QString& path, qint64 limit);

// Saves text at path (through any links) by what stands there: a regular file is replaced in one
// step when its folder may be written, else (or where the file system will not rename over it)
// written over in place with a recovery copy (old: what it holds now); nothing there: the file is
// made; a file the user may not write, one with no write bit at all (made read-only on purpose, so
// even for root), or anything that is not a file: left as it is, and the save fails. Returns what
// the file holds now, or nothing with *reason.
std::optional<Digest> saveText(const QString& path, const Text& text, const Digest& old,
                               QString* reason);

} // namespace settings::file
