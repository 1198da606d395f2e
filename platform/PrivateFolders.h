// SPDX-License-Identifier: MIT
#pragma once
// Folders of this user's own, which no one else can use or put another in the stead of.

#include <QString>

namespace platform {

// The folder that keeps the recovery copies of files written in place: the user's state folder
// ($XDG_STATE_HOME/mirelo, else ~/.local/state/mirelo; %LOCALAPPDATA%\Mirelo on Windows), when
// it is this user's alone. With create, missing folders on the way are made, private from the
// start. Empty when no such folder can be used.
QString recoveryFolder(bool create);

} // namespace platform
