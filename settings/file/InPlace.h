// SPDX-License-Identifier: MIT
#pragma once
// The save of a writable file in a folder the user may not write: the new text is written over
// the old one. There is no rename to fall back on, so the text about to be written is first kept
// whole in a recovery copy in the user's own state folder (platform::recoveryFolder()), with the
// digests of the old and the new text; the next read of the file finishes a save that a kill cut
// short.

#include "Digest.h"
#include "FileSystem.h"

#include <QString>
#include <optional>

namespace inifile {

// Writes text over target (a regular file, links already followed), which holds old now. Room
// for the text is taken before the first byte changes, so a full disk leaves the old text.
// Returns what was written, or nothing with the reason in *reason.
std::optional<Digest> rewriteInPlace(const QString& target, const Text& text, const Digest& old,
                                     QString* reason);

// When a recovery copy of target exists and target holds neither its old nor its new text, writes
// the copy's text to target. The copy goes once target holds a whole text. Called before target
// is read.
void finishInterruptedSave(const QString& target);

// Where the recovery copy of target is kept; empty when the state folder cannot be used.
QString recoveryCopyOf(const QString& target, bool createFolder = false);

} // namespace inifile
