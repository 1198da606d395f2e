// SPDX-License-Identifier: MIT
#pragma once
// The POSIX instance marker's own parts: where its files live, and the request a later copy
// sends. A lock file, "<name>.lock", says a copy runs; the copy that holds it listens on a local
// socket beside it, "<name>.sock", for the one request it takes: "activate", optionally followed
// by one space and a token, ended by a newline.

#include <QByteArray>
#include <QString>

namespace platform::posix {

// Where the marker of a name lives: the session's runtime folder (XDG_RUNTIME_DIR) when it is the
// user's own and closed to everyone else, else a folder made for the user in the user's cache
// folder and checked the same way. Empty when neither is fit: then nothing marks a running copy.
QString markerDirectory();
// The marker's files of a name, the name percent-encoded so that none reaches outside the folder;
// empty when there is no folder or no name.
QString lockFilePath(const QString& uniqueName);
QString serverPath(const QString& uniqueName);
// A file of the marker in the folder dir: the name, then suffix.
QString markerFile(const QString& dir, const QString& uniqueName, const QString& suffix);

// Sends the one request a running copy takes, "come to the front", with an optional activation
// token. Retries a first copy that has taken the lock but is not listening yet, for at most
// timeoutMs in all. True when the request was handed over; otherwise *why (when given) says why
// not.
bool requestActivation(const QString& uniqueName, const QByteArray& token, int timeoutMs = 1000,
                       QString* why = nullptr);

// The longest request a running copy reads, and the longest token it takes.
constexpr int kMaxRequestSize = 512;
constexpr int kMaxTokenSize = 255;

} // namespace platform::posix
