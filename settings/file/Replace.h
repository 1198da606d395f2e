// SPDX-License-Identifier: MIT
#pragma once
// The save of a file in a folder the user may write: the new text goes to a file of its own in
// the folder and is renamed over the old one, so that the folder holds the whole old or the whole
// new text at every moment.

#include "Digest.h"
#include "FileSystem.h"

#include <QString>
#include <optional>

namespace settings::file {

// Replaces target (a regular file or nothing; links already followed) by text. old: what stands
// there now (its mode and group are kept where the file system keeps them), or null when nothing
// does. Returns what was written, or nothing with the reason in *reason. *overwriteRefused tells
// that the file system only refused to rename over the old file (some user-space FAT drivers do),
// which is then as it was.
std::optional<Digest> replaceFile(const QString& target, const Text& text,
                                  const platform::FileInfo* old, QString* reason,
                                  bool* overwriteRefused);

} // namespace settings::file
