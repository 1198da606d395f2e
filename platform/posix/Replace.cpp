// SPDX-License-Identifier: MIT
// The replacement of a file in one step: a new file in its folder, flushed, renamed over it.
#include "FileSystem.h"
#include "Log.h"

#include <platform/FileSave.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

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

// Removes what an earlier save of this file left behind when the program was killed: regular
// files of this user with exactly such a name, and nothing else.
void removeLeftovers(const QByteArray& folder, const QByteArray& name) {
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return;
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
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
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
    bool ok = text([&](const char* data, qsizetype size) { return writeAll(fd, data, size); });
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
    removeLeftovers(folderOf(target), nameOf(target));
    Outcome outcome = replaceOnce(target, text, mode, group, true, reason);
    if (outcome == Outcome::NoUnnamed)
        outcome = replaceOnce(target, text, mode, group, false, reason);
    *overwriteRefused = outcome == Outcome::OverwriteRefused;
    return outcome == Outcome::Done;
}

} // namespace platform
