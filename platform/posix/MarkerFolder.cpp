// SPDX-License-Identifier: MIT
// Where the POSIX instance marker lives: a folder of this user's alone, the session's runtime
// folder or one of our own in the cache folder.
#include "Log.h"
#include "Marker.h"
#include "PrivateFolder.h"

#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform::posix {

namespace {

// The marker's file name: the unique name with everything but letters, digits, '-' and '_'
// percent-encoded, so that no name can reach outside the runtime directory.
QString markerBaseName(const QString& uniqueName) {
    return QString::fromLatin1(uniqueName.toUtf8().toPercentEncoding("-_", ".~"));
}

// The user's cache folder, where the desktop's conventions put it.
QByteArray cacheFolder() {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/'))
        return cache;
    const QByteArray home = homeFolder();
    return home.isEmpty() ? QByteArray() : home + "/.cache";
}

// The folder of our own in the cache folder. It carries the host's name, so that copies on two
// machines that share one home folder over the network never take each other for running.
QByteArray fallbackFolderName() {
    const QByteArray host = QSysInfo::machineHostName().toUtf8().toPercentEncoding({}, "~");
    return host.isEmpty() ? QByteArrayLiteral("mirelo-runtime") : "mirelo-runtime-" + host;
}

} // namespace

// A file of the marker in its folder; empty when there is no folder or no name.
QString markerFile(const QString& dir, const QString& uniqueName, const QString& suffix) {
    if (dir.isEmpty() || uniqueName.isEmpty())
        return {};
    return dir + QLatin1Char('/') + markerBaseName(uniqueName) + suffix;
}

QString markerDirectory() {
    // The session's runtime folder, when it is fit. The toolkit's own fallback is not: a folder
    // named after the user in the shared temporary folder, which another user can make first.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString dir = privateFolder(runtime, false);
        if (!dir.isEmpty())
            return dir;
        qCDebug(lcInstance) << "the runtime folder" << runtime
                            << "is not this user's alone or not there";
    }
    // Else a folder of our own in the user's cache folder, where only the user can make one.
    const QByteArray cache = cacheFolder();
    if (cache.isEmpty()) {
        qCDebug(lcInstance) << "no cache folder: neither XDG_CACHE_HOME nor a home folder";
        return {};
    }
    if (::mkdir(cache.constData(), 0700) != 0 && errno != EEXIST)
        qCDebug(lcInstance).noquote() << QStringLiteral("mkdir ") + QFile::decodeName(cache) +
                                             QStringLiteral(": ") +
                                             QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray folder = cache + '/' + fallbackFolderName();
    const QString dir = privateFolder(folder, true);
    if (dir.isEmpty())
        qCDebug(lcInstance) << "the folder" << folder
                            << "cannot be made, or is not this user's alone";
    return dir;
}

QString lockFilePath(const QString& uniqueName) {
    return markerFile(markerDirectory(), uniqueName, QStringLiteral(".lock"));
}

QString serverPath(const QString& uniqueName) {
    return markerFile(markerDirectory(), uniqueName, QStringLiteral(".sock"));
}

} // namespace platform::posix
