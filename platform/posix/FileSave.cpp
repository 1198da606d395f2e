// SPDX-License-Identifier: MIT
// What stands at a name, and reading it, through plain system calls.
#include "FileSystem.h"
#include "Io.h"

#include <platform/FileSave.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace posix {

QString reasonFor(const QByteArray& path, int error) {
    return QFile::decodeName(path) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// What stands at a name that is not a regular file, in words.
const char* kindText(mode_t mode) {
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISFIFO(mode))
        return "is a FIFO";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    return "is not a regular file";
}

FileInfo infoOf(const struct stat& st, const QByteArray& path) {
    FileInfo info;
    info.kind = S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
    if (info.kind == FileKind::Other)
        info.reason = QFile::decodeName(path) + QStringLiteral(": ") +
                      QLatin1StringView(kindText(st.st_mode));
    // Device and inode in hex, as in "802:ff" for device 0x802 and inode 255, so two hard links to
    // one file give the same identity.
    info.identity = QByteArray::number(quint64(st.st_dev), 16) + ':' +
                    QByteArray::number(quint64(st.st_ino), 16);
    info.size = st.st_size;
    // True when any write bit is set, whoever it is for: 0464 counts, 0444 does not. Whether this
    // user may write is for mayWrite() to tell.
    info.writable = (st.st_mode & 0222) != 0;
    info.ownedByUser = st.st_uid == ::geteuid();
    // Drops the file type and keeps the permissions with the set-id and sticky bits: 0100644
    // becomes 0644.
    info.keptMode = quint32(st.st_mode & 07777);
    info.keptGroup = qint64(st.st_gid);
    return info;
}

FileInfo failedInfo(const QByteArray& path, int error) {
    FileInfo info;
    // ENOTDIR means that a part on the way is something other than a folder. ENOENT also covers a
    // folder missing on the way.
    info.kind = error == ENOENT    ? FileKind::Missing
                : error == ENOTDIR ? FileKind::NoFolder
                                   : FileKind::Unavailable;
    info.reason = reasonFor(path, error);
    return info;
}

} // namespace

} // namespace posix

using namespace posix;

// Each problem borrows an errno value, so its message has the same form as that of a failed system
// call.
QString describe(const QString& path, Problem problem) {
    int error = EINVAL;
    switch (problem) {
    case Problem::NotAFile:
        error = EINVAL;
        break;
    case Problem::TooLarge:
        error = EFBIG;
        break;
    case Problem::AccessDenied:
        error = EACCES;
        break;
    case Problem::BadData:
        error = EIO;
        break;
    }
    return reasonFor(native(path), error);
}

FileInfo fileInfo(const QString& path) {
    const QByteArray name = native(path);
    struct stat st;
    // stat follows links, so a link whose target is gone is told as Missing.
    if (::stat(name.constData(), &st) != 0)
        return failedInfo(name, errno);
    return infoOf(st, name);
}

QString followLinks(const QString& start) {
    QByteArray path = native(start);
    // The limit ends a circle of links; the name reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A name that does not exist ends the walk too, so a dangling link gives the name its
        // target would have.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        // readlink cuts a long target without an error, so a full buffer may hold only part of it
        // and is not followed.
        if (n < 0 || n >= target.size())
            break;
        target.truncate(n);
        // A relative target counts from the link's own folder: /a/link to ../b/f gives /a/../b/f.
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return QFile::decodeName(path);
}

QString absolutePath(const QString& file) {
    const QByteArray target = native(file);
    // Only the folder is resolved, so the file itself need not exist, and a link in the last place
    // keeps its name. realpath allocates the result, which is freed below.
    char* folder = ::realpath(folderOf(target).constData(), nullptr);
    if (!folder)
        return {};
    QByteArray path(folder);
    std::free(folder);
    // Only the root comes back with its slash.
    if (!path.endsWith('/'))
        path += '/';
    return QFile::decodeName(path + nameOf(target));
}

bool mayWrite(const QString& path, QString* reason) {
    const QByteArray name = native(path);
    // A folder is written by making, renaming and removing its entries, which needs entering it.
    struct stat st;
    const bool folder = ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    // AT_EACCESS asks for the effective user, as opening a file does; plain access rights go by
    // the real one. When stat failed above, this call fails as well and sets errno for the reason.
    if (::faccessat(AT_FDCWD, name.constData(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0)
        return true;
    if (reason)
        *reason = reasonFor(name, errno); // EROFS says a read-only file system, not a right
    return false;
}

// Removes a link itself, not what it points to.
bool removeFile(const QString& path) {
    return ::unlink(native(path).constData()) == 0;
}

ReadFile::ReadFile(const QString& path, Links links) : path_(path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, so info() can then tell
    // what it is. O_NOFOLLOW refuses a link only as the last part of the path.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(native(path).constData(), flags);
    if (fd < 0) {
        missing_ = errno == ENOENT;
        reason_ = reasonFor(native(path), errno);
        return;
    }
    handle_ = fd;
}

FileInfo ReadFile::openInfo() const {
    struct stat st;
    // Asks the open handle, so the answer stays about this file even when its name has since been
    // given to another.
    if (::fstat(int(handle_), &st) != 0)
        return failedInfo(native(path_), errno);
    return infoOf(st, native(path_));
}

qint64 ReadFile::read(char* into, qsizetype size) {
    if (!isOpen())
        return -1;
    const ssize_t n = readSome(int(handle_), into, size_t(size));
    if (n < 0)
        reason_ = reasonFor(native(path_), errno);
    return qint64(n);
}

bool ReadFile::readAt(char* into, qsizetype n, qint64 at) {
    if (!isOpen())
        return false;
    const ssize_t got = readAllAt(int(handle_), into, size_t(n), off_t(at));
    if (got < 0)
        reason_ = reasonFor(native(path_), errno);
    // A range running past the end fails with reason_ left as it was: 100 bytes from 50 in a file
    // of 120 give 70.
    return got == ssize_t(n);
}

void ReadFile::close() {
    // The handle is forgotten as it is closed, so a second call, such as the destructor's, cannot
    // close a number the system has given out again.
    if (handle_ != kNone)
        ::close(int(std::exchange(handle_, kNone)));
}

} // namespace platform
