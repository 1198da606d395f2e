// SPDX-License-Identifier: MIT
#include "InPlace.h"

#include "Log.h"
#include "Replace.h"
#include <folders/PrivateFolder.h>

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inifile {

namespace {

// A recovery copy: a header naming the file and its old text, the new text, and a trailer with the
// new text's digest. A copy cut short has no trailer that fits, so it is never taken for whole.
const QByteArray kMagic = QByteArrayLiteral("Mirelo recovery 1\n");
// The header holds the path in hex, two characters for each byte, so a path of 4096 bytes takes
// 8192 of these.
constexpr qsizetype kMaxHeader = 16 * 1024;
// The longest trailer is 42 bytes: "\nnew " is 5, the size at most 19 digits, then a blank, 16 hex
// digits and a line end.
constexpr qsizetype kMaxTrailer = 64;

// Every missing folder of path is made private to the user, as the desktop's conventions ask of
// the state folder.
void makeFolders(const QByteArray& path) {
    // Starting at index 1 passes over the root's slash. For "/home/u/.local" this tries "/home"
    // and "/home/u", and the call after the loop makes the last one. Folders that already exist
    // make mkdir fail, which is expected here.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    ::mkdir(path.constData(), 0700);
}

QByteArray stateFolder(bool create) {
    QByteArray base = qgetenv("XDG_STATE_HOME");
    // Covers a variable that is unset as well as one holding a relative path, which the base
    // directory convention says to ignore.
    if (!base.startsWith('/')) {
        const QByteArray home = folders::homeFolder();
        if (home.isEmpty())
            return {};
        base = home + "/.local/state";
    }
    if (create)
        makeFolders(base);
    return QFile::encodeName(folders::privateFolder(base + "/mirelo", create));
}

// The file's path with its folder resolved, so that every name of one file meets one copy.
QByteArray absolutePath(const QByteArray& target) {
    // Only the folder is resolved, so the file itself need not exist. Without the folder there is
    // no path, and callers take the empty result as "no copy possible".
    char* folder = ::realpath(folderOf(target).constData(), nullptr);
    if (!folder)
        return {};
    QByteArray path(folder);
    std::free(folder);
    // The root folder already ends in a slash.
    if (!path.endsWith('/'))
        path += '/';
    return path + nameOf(target);
}

// The digest of the whole path keeps apart the copies of files that share a name but lie in
// different folders.
QByteArray digestName(const QByteArray& bytes) {
    DigestBuilder digest;
    digest.add(bytes.constData(), bytes.size());
    return QByteArray::number(digest.value().hash, 16).rightJustified(16, '0');
}

struct Copy {
    QByteArray file; // the absolute path of the file it belongs to
    Digest old;
    Digest fresh;
    qint64 textStart = 0;
};

// pread leaves the descriptor's offset alone, so reads of the header, trailer and text do not
// depend on each other's order. Reaching the end before n bytes is a failure.
bool readAt(int fd, char* into, qsizetype n, qint64 at) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, into, size_t(n), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        n -= got;
        at += got;
    }
    return true;
}

// Checks the frame of a copy only: magic, header lines, trailer and sizes. Whether the text
// matches its digest is left to finishInterruptedSave(), which reads it through.
std::optional<Copy> parseCopy(int fd, qint64 size) {
    QByteArray head(qsizetype(std::min<qint64>(size, kMaxHeader)), Qt::Uninitialized);
    if (!readAt(fd, head.data(), head.size(), 0) || !head.startsWith(kMagic))
        return std::nullopt;
    const qsizetype end = head.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = head.mid(kMagic.size(), end - kMagic.size()).split('\n');
    if (lines.size() != 2 || !lines[0].startsWith("file ") || !lines[1].startsWith("old "))
        return std::nullopt;
    Copy copy;
    // The path is in hex so that a line end within a file name cannot break the header's lines.
    copy.file = QByteArray::fromHex(lines[0].mid(5));
    const std::optional<Digest> old = Digest::fromText(lines[1].mid(4));
    if (!old)
        return std::nullopt;
    copy.old = *old;
    copy.textStart = end + 2;
    QByteArray tail(qsizetype(std::min<qint64>(size - copy.textStart, kMaxTrailer)),
                    Qt::Uninitialized);
    if (!readAt(fd, tail.data(), tail.size(), size - tail.size()) || !tail.endsWith('\n'))
        return std::nullopt;
    // The last match is taken because the text may itself contain such a line.
    const qsizetype mark = tail.lastIndexOf("\nnew ");
    if (mark < 0)
        return std::nullopt;
    const std::optional<Digest> fresh = Digest::fromText(tail.mid(mark + 5).chopped(1));
    // Header, text and trailer must fill the file exactly. With textStart 100 and a text of 50
    // bytes, the trailer "\nnew 50 " plus 16 digits and a line end is 25, so size must be 175.
    if (!fresh || copy.textStart + fresh->size + (tail.size() - mark) != size)
        return std::nullopt;
    copy.fresh = *fresh;
    return copy;
}

// The text of a copy, read back in blocks.
Text textOfCopy(int fd, const Copy& copy) {
    // The descriptor is captured by number only, so it must stay open until the last run of this
    // text. Each run starts from the beginning again.
    return [fd, copy](const Sink& sink) {
        QByteArray block(qsizetype(1) << 18, Qt::Uninitialized);
        for (qint64 done = 0; done < copy.fresh.size;) {
            const qsizetype n = qsizetype(std::min<qint64>(block.size(), copy.fresh.size - done));
            if (!readAt(fd, block.data(), n, copy.textStart + done) || !sink(block.constData(), n))
                return false;
            done += n;
        }
        return true;
    };
}

std::optional<Digest> digestOfFile(const QByteArray& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; the check for a regular
    // file then turns such a thing away.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<Digest> digest;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        digest = digestOf(fd);
    ::close(fd);
    return digest;
}

// A copy is written under its name and six more letters (mkostemp's), then renamed: a kill while
// it was written leaves one, which the next save or start of this file removes.
void removeUnfinishedCopies(const QByteArray& copyPath) {
    const QByteArray folder = folderOf(copyPath);
    const QByteArray prefix = nameOf(copyPath) + '.';
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        struct stat st;
        // The exact length matters: the finished copy has no dot and six letters after its name,
        // so it does not match and stays.
        if (entry.size() == prefix.size() + 6 && entry.startsWith(prefix) &&
            ::fstatat(::dirfd(d), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(d), entry.constData(), 0);
    }
    ::closedir(d);
}

// Writes the copy whole under a name of its own, then gives it its name: a copy that has its name
// is whole.
bool writeCopy(const QByteArray& copyPath, const QByteArray& file, const Text& text,
               const Digest& old, Digest* fresh, QString* reason) {
    QByteArray temp = copyPath + ".XXXXXX";
    // mkostemp puts the chosen letters into temp itself, so the messages, rename and unlink below
    // use the real name.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = reasonFor(copyPath, errno);
        return false;
    }
    const QByteArray header = kMagic + "file " + file.toHex() + "\nold " + old.toText() + "\n\n";
    DigestBuilder digest;
    // The digest is taken of the bytes as they pass, so the text need not be held whole, and for
    // that reason it stands in a trailer rather than in the header.
    bool ok = writeAll(fd, header.constData(), header.size()) &&
              text([&](const char* data, qsizetype size) {
                  digest.add(data, size);
                  return writeAll(fd, data, size);
              });
    *fresh = digest.value();
    const QByteArray trailer = "\nnew " + fresh->toText() + '\n';
    // The bytes must be on the disk before the rename, or a crash could leave the final name on an
    // incomplete copy.
    ok = ok && writeAll(fd, trailer.constData(), trailer.size()) && ::fsync(fd) == 0;
    if (!ok)
        *reason = reasonFor(temp, errno);
    ::close(fd);
    if (ok && ::rename(temp.constData(), copyPath.constData()) != 0) {
        *reason = reasonFor(copyPath, errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The caller writes over the target next, so the copy's name should be durable by then.
    syncFolder(folderOf(copyPath));
    return true;
}

// Writes text, expected to be fresh, over the file open at fd.
bool writeOver(int fd, const QByteArray& target, const Text& text, const Digest& fresh,
               QString* reason) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = reasonFor(target, errno ? errno : EINVAL);
        return false;
    }
    // Room for a longer text is taken before the first byte is overwritten, so a full disk is
    // noticed while the old text is still whole. From 100 to 150 bytes, 50 are reserved at offset
    // 100. posix_fallocate returns its error instead of setting errno.
    if (fresh.size > st.st_size) {
        const int error = ::posix_fallocate(fd, st.st_size, off_t(fresh.size - st.st_size));
        if (error != 0) {
            [[maybe_unused]] const int back = ::ftruncate(fd, st.st_size); // the room taken
            *reason = reasonFor(target, error);
            return false;
        }
    }
    DigestBuilder digest;
    qint64 at = 0;
    bool ok = text([&](const char* data, qsizetype size) {
        digest.add(data, size);
        while (size > 0) {
            const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
            at += n;
        }
        return true;
    });
    // When the new text is shorter, the tail of the old one is still there and is cut off here.
    ok = ok && ::ftruncate(fd, off_t(at)) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        *reason = reasonFor(target, errno);
        return false;
    }
    // The text gave other bytes on this run than on the run that measured it. The file has been
    // overwritten by now, so the caller must not take this for a finished save.
    if (digest.value() != fresh) {
        *reason = reasonFor(target, EIO);
        return false;
    }
    return true;
}

} // namespace

// The name is made of the file's name, the digest of its absolute path and ".recovery", so a later
// start finds the same copy from the path alone. It is empty when the file's folder or the state
// folder cannot be had.
QByteArray recoveryCopyOf(const QByteArray& target, bool createFolder) {
    const QByteArray file = absolutePath(target);
    if (file.isEmpty())
        return {};
    const QByteArray folder = stateFolder(createFolder);
    if (folder.isEmpty())
        return {};
    return folder + '/' + nameOf(target) + '.' + digestName(file) + ".recovery";
}

// Keeps a recovery copy, overwrites the target, then removes the copy. text runs twice, once to
// measure it (while the copy is written, if there is one) and once into the target, and must give
// the same bytes both times.
std::optional<Digest> rewriteInPlace(const QByteArray& target, const Text& text, const Digest& old,
                                     QString* reason) {
    const QByteArray copy = recoveryCopyOf(target, true);
    Digest fresh;
    bool kept = false;
    if (!copy.isEmpty()) {
        removeUnfinishedCopies(copy);
        QString why;
        kept = writeCopy(copy, absolutePath(target), text, old, &fresh, &why);
        if (!kept)
            qCWarning(lcSettings) << "no recovery copy for the save of" << target << why;
    } else {
        qCWarning(lcSettings) << "no private state folder for the recovery copy of" << target;
    }
    if (!kept) {
        // Without a copy, the text's size is still known before the file is touched.
        DigestBuilder digest;
        text([&](const char* data, qsizetype size) {
            digest.add(data, size);
            return true;
        });
        fresh = digest.value();
    }
    // Neither O_CREAT nor O_TRUNC is given: the file must exist, and its old text stays until
    // writeOver() has reserved the room.
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *reason = reasonFor(target, errno);
        // Nothing was overwritten, so there is no save for the copy to finish.
        if (kept)
            ::unlink(copy.constData());
        return std::nullopt;
    }
    bool ok = writeOver(fd, target, text, fresh, reason);
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0 && ok) {
        *reason = reasonFor(target, errno);
        ok = false;
    }
    if (!ok)
        return std::nullopt; // the copy stays: the next read finishes the save from it
    // writeOver() has synced the target by now; removing the copy any earlier would leave a crash
    // with nothing to finish from.
    if (kept)
        ::unlink(copy.constData());
    return fresh;
}

void finishInterruptedSave(const QByteArray& target) {
    const QByteArray copyPath = recoveryCopyOf(target);
    if (copyPath.isEmpty())
        return;
    removeUnfinishedCopies(copyPath);
    const int fd = ::open(copyPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st;
    std::optional<Copy> copy;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        copy = parseCopy(fd, st.st_size);
    // The copy's name carries only a 64-bit digest of the path, so the full path in the header
    // decides whose copy it is.
    if (!copy || copy->file != absolutePath(target)) {
        ::close(fd);
        return; // not a copy of this file's
    }
    const std::optional<Digest> now = digestOfFile(target);
    // If the target equals fresh, the save was completed and only the removal is left; if it
    // equals old, its old text is still whole. A target that cannot be read as a regular file also
    // drops the copy. Anything else may be a mixture of both texts.
    bool drop = !now || *now == copy->fresh || *now == copy->old;
    if (!drop) {
        // The copy must be whole before it replaces anything.
        DigestBuilder digest;
        textOfCopy(fd, *copy)([&](const char* data, qsizetype size) {
            digest.add(data, size);
            return true;
        });
        drop = digest.value() != copy->fresh;
    }
    if (drop) {
        ::close(fd);
        ::unlink(copyPath.constData());
        return;
    }
    QString reason;
    bool done = false;
    bool inPlace = true;
    struct stat info;
    // Replacing the file needs rights on its folder, not only on the file. The target's mode and
    // group are passed on for the new file.
    if (::stat(target.constData(), &info) == 0 && mayAccess(folderOf(target), W_OK | X_OK)) {
        bool overwriteRefused = false;
        done = replaceFile(target, textOfCopy(fd, *copy), int(info.st_mode & 07777), info.st_gid,
                           &reason, &overwriteRefused)
                   .has_value();
        // Writing in place follows only when replaceFile() sets this flag. After any other failure
        // both done and inPlace are false, and the copy waits for another try.
        inPlace = overwriteRefused;
    }
    if (inPlace) {
        const int out = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        done = out >= 0 && writeOver(out, target, textOfCopy(fd, *copy), copy->fresh, &reason);
        if (out < 0)
            reason = reasonFor(target, errno);
        // close runs whether or not the write succeeded, but its error counts only after a good
        // write, so an earlier reason is not replaced.
        if (out >= 0 && ::close(out) != 0 && done) {
            reason = reasonFor(target, errno);
            done = false;
        }
    }
    ::close(fd);
    // The copy is kept here, so the next call for this file can try again.
    if (!done) {
        qCWarning(lcSettings) << "an interrupted save of" << target << "is not finished:" << reason;
        return;
    }
    ::unlink(copyPath.constData());
    qCInfo(lcSettings) << "finished an interrupted save of" << target;
}

} // namespace inifile
