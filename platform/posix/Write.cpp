// SPDX-License-Identifier: MIT
// Writing over a file in place, and a private file written whole or not at all.
#include "FileSystem.h"

#include <platform/FileSave.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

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
        while (n > 0) {
            const ssize_t done = ::pwrite(fd, data, size_t(n), off_t(at));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            data += done;
            n -= done;
            at += done;
        }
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
    bool ok = text([&](const char* data, qsizetype size) { return writeAll(fd, data, size); });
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
