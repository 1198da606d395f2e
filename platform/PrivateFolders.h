// SPDX-License-Identifier: MIT
#pragma once
// Folders of this user's own, which no one else can use or put another in the stead of.

#include <QString>
#include <QStringList>

namespace platform {

// The folders that may keep the recovery copies of files written in place, each when it is this
// user's alone, best first: the user's state folder ($XDG_STATE_HOME/mirelo, else
// ~/.local/state/mirelo; %LOCALAPPDATA%\Mirelo on Windows), then the session's runtime folder
// ($XDG_RUNTIME_DIR/mirelo: it survives a kill, though not a restart). A save writes its copy in
// the first; a start looks in all of them. With create, missing folders on the way are made,
// private from the start. Empty when no such folder can be used.
QStringList recoveryFolders(bool create);

// Where a copy that keeps its settings with the user rather than beside itself (an installed copy,
// or one whose folder cannot be written) keeps them: the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) on POSIX systems; %APPDATA%\Mirelo on Windows, which travels
// with a roaming profile as the user's settings should. Empty when the system names none.
QString userSettingsFolder();

} // namespace platform
