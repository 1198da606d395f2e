// SPDX-License-Identifier: MIT
#include "FileSystem.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inifile {

// Wraps the path and descriptor calls that saving builds on, and reports failure through return
// values, with errno left for reasonFor() to put into words. Paths stay as raw bytes until that
// message is made.
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // For "/a" the slash is at 0, and keeping one character gives "/" instead of an empty path.
    return path.left(std::max<qsizetype>(slash, 1));
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray followLinks(QByteArray path) {
    // The limit ends a circle of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        // A full buffer may hold a target cut short, so it is not followed.
        if (n < 0 || n >= target.size())
            return path;
        target.truncate(n);
        // A relative target counts from the link's own folder: "/a/b" pointing to "c" gives
        // "/a/c".
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return path;
}

bool mayAccess(const QByteArray& path, int mode) {
    return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0;
}

bool writeAll(int fd, const char* p, qsizetype n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, p, size_t(n));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take fewer bytes than asked, so the rest goes round again.
        p += done;
        n -= done;
    }
    return true;
}

bool syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a folder
    ::close(fd);
    return ok;
}

QString reasonFor(const QByteArray& path, int error) {
    return QFile::decodeName(path) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(error));
}

} // namespace inifile
