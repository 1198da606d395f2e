// SPDX-License-Identifier: MIT
// Writing files: a replacement in one step (a new file in the folder, flushed, renamed over the
// old one), a file written over in place, and a private file written whole or not at all.
#include "FileSystem.h"
#include "Io.h"
#include "Log.h"

#include <platform/FileSave.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

// Makes a rename or an unlink in the folder durable.
bool syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

// Names of the store's own unfinished saves: "." + the file's name + kTempTag + six letters or
// digits. A crash leaves one only between naming the finished text and renaming it (or, where
// the folder cannot hold a file without a name, while it is written).
const QByteArray kTempTag = QByteArrayLiteral(".mirelo-save-");
constexpr int kTempLetters = 6;

QByteArray tempName(const QByteArray& folder, const QByteArray& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray temp = folder + "/." + name + kTempTag;
    for (int i = 0; i < kTempLetters; ++i)
        temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return temp;
}

// Whether the file holds what a save of a settings text leaves: text, which never holds a NUL
// byte (looked for in its head).
bool looksLikeSavedText(int folder, const char* entry) {
    const int fd = ::openat(folder, entry, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    char head[64 * 1024];
    const ssize_t n = readSome(fd, head, sizeof head);
    ::close(fd);
    return n >= 0 && std::memchr(head, 0, size_t(n)) == nullptr;
}

// Removes what an earlier save of this file left behind when the program was killed: regular
// files with exactly such a name, of this user (owner: the user), and nothing else. On a file
// system that keeps no owners (FAT, exFAT, NTFS without a mapping: every file shows the owner
// the mount gives, the file being saved too), a file is taken for the user's by its name and its
// content alone. Done before the new file is made, so a kill leaves at most one.
void removeLeftovers(const QByteArray& folder, const QByteArray& name, uid_t owner) {
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return;
    const bool ownersKept = owner == ::geteuid();
    const QByteArray prefix = '.' + name + kTempTag;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        if (entry.size() != prefix.size() + kTempLetters || !entry.startsWith(prefix))
            continue;
        const QByteArray tail = entry.mid(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(uchar(c)); }))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(d), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == owner &&
            (ownersKept || looksLikeSavedText(::dirfd(d), entry.constData())))
            ::unlinkat(::dirfd(d), entry.constData(), 0);
    }
    ::closedir(d);
}

// File systems without Unix modes or owners (FAT, exFAT, NTFS, network shares) refuse a mode or
// a group in these ways; their files have none to keep, so the text is saved all the same.
bool lacksModes(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// The old file's group where the user may give it, and its mode. The file was made with no more
// rights than the old one had, so a mode refused leaves it no more open than before.
bool keepModeAndGroup(int fd, const QByteArray& target, int mode, gid_t group, QString* reason) {
    if (::fchown(fd, uid_t(-1), group) != 0)
        qCDebug(lcSave) << "the group of" << target << "is not kept:" << reasonFor(target, errno);
    if (::fchmod(fd, mode_t(mode)) == 0)
        return true;
    const int error = errno;
    if (lacksModes(error)) {
        qCDebug(lcSave) << "the mode of" << target << "is not kept:" << reasonFor(target, error);
        return true;
    }
    *reason = reasonFor(target, error);
    return false;
}

enum class Outcome { Done, Failed, NoUnnamed, OverwriteRefused };

// One attempt: unnamed (O_TMPFILE) or named from the start.
Outcome replaceOnce(const QByteArray& target, const Text& text, int mode, gid_t group, bool unnamed,
                    QString* reason) {
    const QByteArray folder = folderOf(target);
    const QByteArray name = nameOf(target);
    const mode_t creation = mode >= 0 ? mode_t(mode & 0666) : 0666;
    QByteArray temp;
    bool named = false;
    int fd = -1;
    if (unnamed) {
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creation);
        if (fd < 0) {
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
                return Outcome::NoUnnamed;
            *reason = reasonFor(folder, errno);
            return Outcome::Failed;
        }
    } else {
        for (int tries = 0; fd < 0 && tries < 16; ++tries) {
            temp = tempName(folder, name);
            fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, creation);
            if (fd < 0 && errno != EEXIST) {
                *reason = reasonFor(temp, errno);
                return Outcome::Failed;
            }
        }
        if (fd < 0) {
            *reason = reasonFor(temp, EEXIST);
            return Outcome::Failed;
        }
        named = true;
    }
    bool ok =
        text([&](const char* data, qsizetype size) { return writeAll(fd, data, size_t(size)); });
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *reason = reasonFor(named ? temp : folder, errno);
    if (ok && mode >= 0)
        ok = keepModeAndGroup(fd, target, mode, group, reason);
    if (ok && !named) {
        // Named only now, complete: a crash before the rename below leaves this name.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (int tries = 0; tries < 16; ++tries) {
            temp = tempName(folder, name);
            if (::linkat(fd, "", AT_FDCWD, temp.constData(), AT_EMPTY_PATH) == 0 ||
                ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                named = true;
                break;
            }
            if (errno != EEXIST)
                break;
        }
        if (!named) {
            ::close(fd);
            return Outcome::NoUnnamed; // no way to name it here (no /proc): a named file, then
        }
    }
    bool overwriteRefused = false;
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        overwriteRefused = errno == EEXIST && mode >= 0;
        *reason = reasonFor(target, errno);
        ok = false;
    }
    if (!ok && named)
        ::unlink(temp.constData());
    if (::close(fd) != 0 && ok) {
        *reason = reasonFor(target, errno);
        ok = false;
    }
    if (!ok)
        return overwriteRefused ? Outcome::OverwriteRefused : Outcome::Failed;
    // The new text is whole either way; this makes the rename itself durable.
    if (!syncFolder(folder))
        qCWarning(lcSave) << "the folder of a saved file is not synced:"
                          << reasonFor(folder, errno);
    return Outcome::Done;
}

} // namespace

bool replaceFile(const QString& path, const Text& text, const FileInfo* old, QString* reason,
                 bool* overwriteRefused) {
    const QByteArray target = native(path);
    // mode < 0: there is no old file to take the mode and group of.
    const int mode = old ? int(old->keptMode & 07777) : -1;
    const gid_t group = old ? gid_t(old->keptGroup) : gid_t(-1);
    // The owner the file system shows for the file saved here: the user's own, unless it keeps
    // no owners.
    struct stat saved;
    removeLeftovers(folderOf(target), nameOf(target),
                    ::stat(target.constData(), &saved) == 0 && S_ISREG(saved.st_mode)
                        ? saved.st_uid
                        : ::geteuid());
    Outcome outcome = replaceOnce(target, text, mode, group, true, reason);
    if (outcome == Outcome::NoUnnamed)
        outcome = replaceOnce(target, text, mode, group, false, reason);
    *overwriteRefused = outcome == Outcome::OverwriteRefused;
    return outcome == Outcome::Done;
}

// The in-place write and the private file.

namespace {

// Writes text of size bytes over the file open at fd.
bool writeOver(int fd, const QByteArray& target, qint64 size, const Text& text, QString* reason) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = reasonFor(target, errno ? errno : EINVAL);
        return false;
    }
    if (size > st.st_size) {
        const int error = ::posix_fallocate(fd, st.st_size, off_t(size - st.st_size));
        if (error != 0) {
            [[maybe_unused]] const int back = ::ftruncate(fd, st.st_size); // the room taken
            *reason = reasonFor(target, error);
            return false;
        }
    }
    qint64 at = 0;
    bool ok = text([&](const char* data, qsizetype n) {
        if (!writeAllAt(fd, data, size_t(n), off_t(at)))
            return false;
        at += n;
        return true;
    });
    ok = ok && ::ftruncate(fd, off_t(at)) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        *reason = reasonFor(target, errno);
        return false;
    }
    return true;
}

} // namespace

bool writeInPlace(const QString& path, qint64 size, const Text& text, QString* reason,
                  bool* opened) {
    const QByteArray target = native(path);
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened)
        *opened = fd >= 0;
    if (fd < 0) {
        *reason = reasonFor(target, errno);
        return false;
    }
    bool ok = writeOver(fd, target, size, text, reason);
    if (::close(fd) != 0 && ok) {
        *reason = reasonFor(target, errno);
        ok = false;
    }
    return ok;
}

// The file is written under its name and six more letters (mkostemp's), then renamed: a kill
// while it was written leaves one, which removeUnfinishedPrivateFiles() removes.
bool writePrivateFile(const QString& path, const Text& text, QString* reason) {
    const QByteArray name = native(path);
    QByteArray temp = name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = reasonFor(name, errno);
        return false;
    }
    bool ok =
        text([&](const char* data, qsizetype size) { return writeAll(fd, data, size_t(size)); });
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        *reason = reasonFor(temp, errno);
    ::close(fd);
    if (ok && ::rename(temp.constData(), name.constData()) != 0) {
        *reason = reasonFor(name, errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    syncFolder(folderOf(name));
    return true;
}

void removeUnfinishedPrivateFiles(const QString& path) {
    const QByteArray name = native(path);
    const QByteArray folder = folderOf(name);
    const QByteArray prefix = nameOf(name) + '.';
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        struct stat st;
        if (entry.size() == prefix.size() + 6 && entry.startsWith(prefix) &&
            ::fstatat(::dirfd(d), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(d), entry.constData(), 0);
    }
    ::closedir(d);
}

} // namespace platform
