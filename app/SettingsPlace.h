// SPDX-License-Identifier: MIT
#pragma once
// Where the program keeps its settings file: beside itself when it may, else (an installed copy,
// or a folder it cannot write) in the user's configuration folder.

#include <QString>
#include <functional>

class TIniStore;

bool directoryWritable(const QString& dir);
// The folder the build installs the program into (bin under the install prefix).
QString installedProgramDir();
// Whether programDir is installDir, the folder the program was installed into, by whatever path.
bool runsFromInstallFolder(const QString& programDir, const QString& installDir);
// A program directory that holds the settings file or can be written keeps it; otherwise (an
// install in a system directory) the file moves to the per-user configuration directory, which
// is created, so the window can always save its settings and close. An installed program never
// writes beside itself, even when it could (run by root): from installDir it always moves.
void useWritableSettingsLocation(
    TIniStore& store, const std::function<bool(const QString& dir)>& writable = directoryWritable,
    const QString& installDir = installedProgramDir());
