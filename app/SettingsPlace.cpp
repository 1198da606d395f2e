// SPDX-License-Identifier: MIT
#include "SettingsPlace.h"

#include <platform/FileSave.h>
#include <settings/IniStore.h>

#include <QDir>
#include <QFileInfo>

// Decides whether the settings file stays in the program's folder, and switches the store to the
// per-user folder when the program runs from its install folder, or when the file does not exist
// yet and its folder cannot be written.
bool directoryWritable(const QString& dir) {
    return platform::mayWrite(dir);
}

QString installedProgramDir() {
    return QStringLiteral(MIRELO_INSTALL_BINDIR);
}

bool runsFromInstallFolder(const QString& programDir, const QString& installDir) {
    if (programDir.isEmpty() || installDir.isEmpty())
        return false;
    // Symbolic links and a merged /usr give one folder several names.
    const auto real = [](const QString& dir) {
        // The canonical path is empty for a folder that does not exist; the cleaned absolute path
        // then stands in for it.
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QDir(dir).absolutePath()) : canonical;
    };
    return real(programDir) == real(installDir);
}

void useWritableSettingsLocation(TIniStore& store,
                                 const std::function<bool(const QString& dir)>& writable,
                                 const QString& installDir) {
    // A store already pointed elsewhere, or whose file name carries a path, is left alone.
    if (store.DefaultDir() != ddApplication || store.FileName().contains(u'/'))
        return;
    const QFileInfo file(store.FullPath());
    if (!runsFromInstallFolder(file.absolutePath(), installDir) &&
        (file.exists() || writable(file.absolutePath())))
        return;
    store.setDefaultDir(ddWindows);
    QDir().mkpath(QFileInfo(store.FullPath()).absolutePath());
}
