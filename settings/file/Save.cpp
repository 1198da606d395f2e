// SPDX-License-Identifier: MIT
#include "Save.h"

#include "InPlace.h"
#include "Log.h"
#include "Replace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inifile {

// Looks at what stands at a path and decides from that how it is read or saved. openForReading
// hands out an open descriptor only for a regular file within the limit, else a Found value with a
// reason. saveText resolves links, turns away what is not a writable regular file, then picks
// between replaceFile, which renames, and rewriteInPlace, which writes over the old bytes. Nothing
// is kept between calls.
Opened openForReading(const QByteArray& path, qint64 limit) {
    Opened opened;
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        const int error = errno;
        opened.found = (error == ENOENT || error == ENOTDIR) ? Found::Missing : Found::Unreadable;
        opened.reason = reasonFor(path, error);
        return opened;
    }
    auto refuse = [&](Found found, int error) {
        opened.found = found;
        opened.reason = reasonFor(path, error);
        return opened;
    };
    if (!S_ISREG(st.st_mode))
        return refuse(Found::NotAFile, EINVAL);
    if (st.st_size > limit)
        return refuse(Found::TooLarge, EFBIG);
    // The path may have become a FIFO or a terminal since the stat: O_NONBLOCK keeps the open from
    // waiting for a writer, O_NOCTTY from taking a controlling terminal.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return refuse(errno == ENOENT ? Found::Missing : Found::Unreadable, errno);
    // What was opened is what was looked at, still a regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        const Found found = !S_ISREG(st.st_mode) ? Found::NotAFile
                            : st.st_size > limit ? Found::TooLarge
                                                 : Found::Unreadable;
        ::close(fd);
        return refuse(found, EINVAL);
    }
    opened.found = Found::Regular;
    opened.fd = fd;
    opened.size = st.st_size;
    return opened;
}

std::optional<Digest> saveText(const QByteArray& path, const Text& text, const Digest& old,
                               QString* reason) {
    // A rename replaces the very name it is given, so without this step a link would itself be
    // replaced by a file.
    const QByteArray target = followLinks(path);
    struct stat st;
    bool overwriteRefused = false;
    if (::stat(target.constData(), &st) != 0) {
        if (errno == ENOENT)
            return replaceFile(target, text, -1, gid_t(-1), reason, &overwriteRefused);
        *reason = reasonFor(target, errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = reasonFor(target, EINVAL);
        return std::nullopt;
    }
    if ((st.st_mode & 0222) == 0 || !mayAccess(target, W_OK)) {
        *reason = reasonFor(target, EACCES);
        return std::nullopt;
    }
    // Making the new file and renaming it need write and search rights on the folder; the rights
    // on the old file do not help there.
    if (mayAccess(folderOf(target), W_OK | X_OK)) {
        std::optional<Digest> written = replaceFile(target, text, int(st.st_mode & 07777),
                                                    st.st_gid, reason, &overwriteRefused);
        if (written || !overwriteRefused)
            return written;
        // The old file is untouched, and the file system keeps its name: written over instead.
        qCDebug(lcSettings) << "no rename over" << target << "here:" << *reason;
    }
    return rewriteInPlace(target, text, old, reason);
}

} // namespace inifile
