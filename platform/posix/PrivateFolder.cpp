// SPDX-License-Identifier: MIT
#include "PrivateFolder.h"

#include <platform/PrivateFolders.h>

#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace posix {

namespace {

// No one but this user or root can add, remove or rename entries in the folder: it is theirs or
// root's, and no one else may write in it, or only under the sticky rule that keeps every entry
// safe from everyone but its owner.
bool othersCannotReplaceEntries(const struct stat& info) {
    return S_ISDIR(info.st_mode) && (info.st_uid == ::geteuid() || info.st_uid == 0) &&
           ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// Only this user can use the folder: it is a folder itself, not a link to one; it is theirs; no
// one else has any access to it; and they can read, write and enter it.
bool isPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && (info.st_mode & S_IRWXU) == S_IRWXU;
}

} // namespace

QString privateFolder(QByteArray path, bool create) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (!path.startsWith('/'))
        return {};
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    char* resolved = ::realpath(slash == 0 ? "/" : path.left(slash).constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray folder(resolved);
    std::free(resolved);
    struct stat info = {};
    if (::stat(folder.constData(), &info) != 0 || !othersCannotReplaceEntries(info))
        return {};
    if (!folder.endsWith('/'))
        folder += '/';
    folder += name;
    // No one else can have swapped the new folder since: its parent is safe. The mode is set
    // again in case the umask took the user's own access away.
    if (create && ::mkdir(folder.constData(), 0700) == 0)
        ::chmod(folder.constData(), 0700);
    if (::lstat(folder.constData(), &info) != 0 || !isPrivate(info))
        return {};
    return QFile::decodeName(folder);
}

QByteArray homeFolder() {
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? QByteArray(entry->pw_dir)
                                                             : QByteArray();
}

} // namespace posix

namespace {

// Every missing folder of path is made private to the user, as the desktop's conventions ask of
// the state folder.
void makeFolders(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    ::mkdir(path.constData(), 0700);
}

// The user's state folder's base; empty without an absolute XDG_STATE_HOME or a home folder.
QByteArray stateBase() {
    const QByteArray base = qgetenv("XDG_STATE_HOME");
    if (base.startsWith('/'))
        return base;
    const QByteArray home = posix::homeFolder();
    return home.isEmpty() ? QByteArray() : home + "/.local/state";
}

} // namespace

QStringList recoveryFolders(bool create) {
    QStringList folders;
    if (const QByteArray base = stateBase(); !base.isEmpty()) {
        if (create)
            makeFolders(base);
        if (const QString folder = posix::privateFolder(base + "/mirelo", create);
            !folder.isEmpty())
            folders << folder;
    }
    // Made by the session for this user alone; the folder below it is checked all the same.
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); runtime.startsWith('/')) {
        if (const QString folder = posix::privateFolder(runtime + "/mirelo", create);
            !folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString userSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace platform
