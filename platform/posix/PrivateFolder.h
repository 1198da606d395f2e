// SPDX-License-Identifier: MIT
#pragma once
// A folder only this user can use, in a place where no one else can put another in its stead.

#include <QByteArray>
#include <QString>

namespace platform::posix {

// The folder at path when it is private to this user (a folder itself, not a link; theirs; no
// access for anyone else; full access for them) and its parent is theirs or root's and no one
// else may add or replace entries there (or only under the sticky rule). Named through the real
// path of its parent, so no link on the way can be turned elsewhere later. With create, a missing
// folder is made first, private from the start. Empty when the folder cannot be used so.
QString privateFolder(QByteArray path, bool create);

// The user's home folder: HOME when absolute, else the password database's entry.
QByteArray homeFolder();

} // namespace platform::posix
