// SPDX-License-Identifier: MIT
#pragma once
// The save of a writable file in a folder the user may not write: the new text is written over
// the old one. There is no rename to fall back on, so the old and the new text are first kept
// whole in a recovery copy in a private folder of the user's (platform::recoveryFolders()), with
// the identity of the file; the next read of the file finishes a save that a kill cut short, and
// only that: a file that anyone changed since is left as it is.

#include "Digest.h"
#include "FileSystem.h"

#include <QString>
#include <optional>

namespace settings::file {

// Writes text over target (a regular file, links already followed), which holds old now. Room
// for the text is taken before the first byte changes, so a full disk leaves the old text.
// Returns what was written, or nothing with the reason in *reason.
std::optional<Digest> rewriteInPlace(const QString& target, const Text& text, const Digest& old,
                                     QString* reason);

// When a recovery copy of target exists and target holds what a save cut short leaves (the new
// text's head over the old text), writes the copy's new text to target. The copy goes once target
// holds a whole text, or when target holds anything else (logged). Called before target is read.
void finishInterruptedSave(const QString& target);

// The user gave up a save that failed: a copy of target's goes, and a file that the failed save
// left cut short gets its old text back.
void abandonFailedSave(const QString& target);

// Where a save's recovery copy of target is kept (the file's resolved path names it, whatever link
// led to it); empty when no private folder can be used.
QString recoveryCopyOf(const QString& target, bool createFolder = false);

} // namespace settings::file
