// SPDX-License-Identifier: MIT
#include "InPlace.h"

#include "Log.h"
#include "Replace.h"

#include <platform/PrivateFolders.h>

#include <algorithm>
#include <cstring>

namespace settings::file {

using platform::FileInfo;
using platform::FileKind;
using platform::ReadFile;

namespace {

// A recovery copy: a header naming the file (its resolved path and its identity) and the old
// text's digest, then the old text and the new text whole, and a trailer with the new text's
// digest. A copy cut short has no trailer that fits, so it is never taken for whole. The old text
// is kept so that the copy is applied only to what a save cut short can leave.
const QByteArray kMagic = QByteArrayLiteral("Mirelo recovery 2\n");
constexpr qsizetype kMaxHeader = 16 * 1024;
constexpr qsizetype kMaxTrailer = 64;
constexpr qsizetype kBlock = qsizetype(1) << 18;

// The digest of the whole path keeps apart the copies of files that share a name but lie in
// different folders.
QByteArray digestName(const QByteArray& bytes) {
    DigestBuilder digest;
    digest.add(bytes.constData(), bytes.size());
    return QByteArray::number(digest.value().hash, 16).rightJustified(16, '0');
}

// The file a name leads to, through any links, with its folder resolved: one path for one file,
// however it is named, at the save and at the start alike.
QString resolved(const QString& target) {
    return platform::absolutePath(platform::followLinks(target));
}

QString copyName(const QString& file) {
    return nameOf(file) + QLatin1Char('.') + QString::fromLatin1(digestName(file.toUtf8())) +
           QStringLiteral(".recovery");
}

struct Copy {
    QByteArray file;     // the resolved path of the file it belongs to
    QByteArray identity; // that file's identity when the copy was made
    Digest old;
    Digest fresh;
    qint64 oldStart = 0;
    qint64 freshStart = 0;
};

std::optional<Copy> parseCopy(ReadFile& in, qint64 size) {
    QByteArray head(qsizetype(std::min<qint64>(size, kMaxHeader)), Qt::Uninitialized);
    if (!in.readAt(head.data(), head.size(), 0) || !head.startsWith(kMagic))
        return std::nullopt;
    const qsizetype end = head.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = head.mid(kMagic.size(), end - kMagic.size()).split('\n');
    if (lines.size() != 3 || !lines[0].startsWith("file ") || !lines[1].startsWith("id ") ||
        !lines[2].startsWith("old "))
        return std::nullopt;
    Copy copy;
    copy.file = QByteArray::fromHex(lines[0].mid(5));
    copy.identity = lines[1].mid(3);
    const std::optional<Digest> old = Digest::fromText(lines[2].mid(4));
    if (!old || old->size < 0)
        return std::nullopt;
    copy.old = *old;
    copy.oldStart = end + 2;
    copy.freshStart = copy.oldStart + copy.old.size;
    if (copy.freshStart > size)
        return std::nullopt;
    QByteArray tail(qsizetype(std::min<qint64>(size - copy.freshStart, kMaxTrailer)),
                    Qt::Uninitialized);
    if (!in.readAt(tail.data(), tail.size(), size - tail.size()) || !tail.endsWith('\n'))
        return std::nullopt;
    const qsizetype mark = tail.lastIndexOf("\nnew ");
    if (mark < 0)
        return std::nullopt;
    const std::optional<Digest> fresh = Digest::fromText(tail.mid(mark + 5).chopped(1));
    if (!fresh || fresh->size < 0 || copy.freshStart + fresh->size + (tail.size() - mark) != size)
        return std::nullopt;
    copy.fresh = *fresh;
    return copy;
}

// size bytes of a copy from start, read back in blocks.
Text partOfCopy(ReadFile& in, qint64 start, qint64 size) {
    return [&in, start, size](const Sink& sink) {
        QByteArray block(kBlock, Qt::Uninitialized);
        for (qint64 done = 0; done < size;) {
            const qsizetype n = qsizetype(std::min<qint64>(block.size(), size - done));
            if (!in.readAt(block.data(), n, start + done) || !sink(block.constData(), n))
                return false;
            done += n;
        }
        return true;
    };
}

std::optional<Digest> digestOfPart(ReadFile& in, qint64 start, qint64 size) {
    DigestBuilder digest;
    if (!partOfCopy(in, start, size)([&](const char* data, qsizetype n) {
            digest.add(data, n);
            return true;
        }))
        return std::nullopt;
    return digest.value();
}

std::optional<Digest> digestOfFile(const QString& path) {
    ReadFile in(path);
    if (!in.isOpen() || in.info().kind != FileKind::Regular)
        return std::nullopt;
    return digestOf(in);
}

// Hands what file (at path) holds to sink, checking in the same pass that it is old: its bytes
// and nothing after them. Where the file holds anything else (*changed) or cannot be read,
// *problem says so.
bool copyOld(ReadFile& file, const QString& path, const Digest& old, const Sink& sink,
             QString* problem, bool* changed) {
    DigestBuilder digest;
    bool written = true;
    bool whole = partOfCopy(file, 0, old.size)([&](const char* data, qsizetype size) {
        digest.add(data, size);
        written = sink(data, size);
        return written;
    });
    if (!written)
        return false;
    // A file of another size ends the read early or leaves bytes after old; a failed read of a
    // file of old's size has the system's words.
    if (!whole && file.info().size == old.size && !file.reason().isEmpty()) {
        *problem = file.reason();
        return false;
    }
    char beyond;
    if (!whole || digest.value() != old || file.readAt(&beyond, 1, old.size)) {
        *changed = true;
        *problem = path + QStringLiteral(": changed since it was read");
        return false;
    }
    return true;
}

// Writes the copy whole: a copy that has its name is whole. The old text is copied from the file
// itself, so the copy holds what the file held; a file that no longer holds old gets no copy.
bool writeCopy(const QString& copyPath, const QString& file, const FileInfo& info, const Text& text,
               const Digest& old, Digest* fresh, QString* reason, bool* changed) {
    ReadFile current(file);
    if (!current.isOpen()) {
        *reason = current.reason();
        return false;
    }
    const QByteArray header = kMagic + "file " + file.toUtf8().toHex() + "\nid " + info.identity +
                              "\nold " + old.toText() + "\n\n";
    QString problem;
    const bool written = platform::writePrivateFile(
        copyPath,
        [&](const Sink& sink) {
            DigestBuilder digest;
            bool ok = sink(header.constData(), header.size()) &&
                      copyOld(current, file, old, sink, &problem, changed) &&
                      text([&](const char* data, qsizetype size) {
                          digest.add(data, size);
                          return sink(data, size);
                      });
            *fresh = digest.value();
            const QByteArray trailer = "\nnew " + fresh->toText() + '\n';
            return ok && sink(trailer.constData(), trailer.size());
        },
        reason);
    if (!written && !problem.isEmpty())
        *reason = problem;
    return written;
}

// Writes text, expected to be fresh, over target in place.
bool writeOver(const QString& target, const Text& text, const Digest& fresh, QString* reason,
               bool* opened = nullptr) {
    DigestBuilder digest;
    const bool ok = platform::writeInPlace(
        target, fresh.size,
        [&](const Sink& sink) {
            digest = DigestBuilder();
            return text([&](const char* data, qsizetype size) {
                digest.add(data, size);
                return sink(data, size);
            });
        },
        reason, opened);
    if (!ok)
        return false;
    if (digest.value() != fresh) {
        *reason = platform::describe(target, platform::Problem::BadData);
        return false;
    }
    return true;
}

// Writes text to target in one step where its folder may be written and the file system renames
// over a file, else in place.
bool writeWhole(const QString& target, const Text& text, const Digest& digest, QString* reason) {
    const FileInfo old = platform::fileInfo(target);
    if (old.kind == FileKind::Regular && platform::mayWrite(folderOf(target))) {
        bool overwriteRefused = false;
        if (settings::file::replaceFile(target, text, &old, reason, &overwriteRefused))
            return true;
        if (!overwriteRefused)
            return false;
    }
    return writeOver(target, text, digest, reason);
}

// What the file holds, against the copy's two texts.
enum class State {
    Old,       // the old text: the save had not begun
    Fresh,     // the new text: the save was whole
    CutShort,  // what a save cut short leaves: the new text's head over the old text
    Foreign,   // anything else: a change by someone else
    Unreadable // the file or the copy cannot be read
};

const char* stateText(State state) {
    switch (state) {
    case State::Old:
        return "it holds the text it held before the save";
    case State::Fresh:
        return "it holds the saved text";
    case State::CutShort:
        return "a save was cut short";
    case State::Foreign:
        return "it was changed since by someone else";
    case State::Unreadable:
        return "it cannot be read";
    }
    return "";
}

// A save in place takes room for the new text first (a file system without such a call has it
// filled with zeros piece by piece), writes the new text from the start, then cuts the file
// after it. So a save cut short leaves the new text's first k bytes followed by the old text,
// padded with zeros to the new text's size, from k on, at a size between the old text's and the
// larger of the two. With k the longest head the file and the new text share, the file is such
// a state exactly when the rest of it is the padded old text: where the save really stopped,
// the old and the new text agree up to k.
State stateOf(const QString& target, ReadFile& copyFile, const Copy& copy) {
    ReadFile file(target);
    if (!file.isOpen() || file.info().kind != FileKind::Regular)
        return State::Unreadable;
    const qint64 size = file.info().size;
    const qint64 largest = std::max(copy.old.size, copy.fresh.size);
    if (size < copy.old.size && size != copy.fresh.size)
        return State::Foreign;
    if (size > largest)
        return State::Foreign;
    QByteArray here(kBlock, Qt::Uninitialized), fresh(kBlock, Qt::Uninitialized),
        old(kBlock, Qt::Uninitialized);
    bool inHead = true; // still within the head shared with the new text
    bool isFresh = size == copy.fresh.size;
    bool isOld = size == copy.old.size;
    bool padded = true; // the rest from the end of the head is the padded old text
    for (qint64 at = 0; at < size;) {
        const qsizetype n = qsizetype(std::min<qint64>(kBlock, size - at));
        if (!file.readAt(here.data(), n, at))
            return State::Unreadable;
        const qsizetype freshN = qsizetype(std::clamp<qint64>(copy.fresh.size - at, 0, n));
        const qsizetype oldN = qsizetype(std::clamp<qint64>(copy.old.size - at, 0, n));
        if ((freshN > 0 && !copyFile.readAt(fresh.data(), freshN, copy.freshStart + at)) ||
            (oldN > 0 && !copyFile.readAt(old.data(), oldN, copy.oldStart + at)))
            return State::Unreadable;
        std::memset(old.data() + oldN, 0, size_t(n - oldN));
        isFresh = isFresh && std::memcmp(here.constData(), fresh.constData(), size_t(n)) == 0;
        isOld = isOld && std::memcmp(here.constData(), old.constData(), size_t(n)) == 0;
        qsizetype i = 0;
        if (inHead) {
            while (i < freshN && here[i] == fresh[i])
                ++i;
            inHead = i == n;
        }
        if (!inHead && std::memcmp(here.constData() + i, old.constData() + i, size_t(n - i)) != 0)
            padded = false;
        at += n;
    }
    if (isFresh)
        return State::Fresh;
    if (isOld)
        return State::Old;
    return padded ? State::CutShort : State::Foreign;
}

// A copy of target's, opened, whole and checked: its texts are what its digests say, and it was
// made for the file now at target. Removes what cannot be used.
struct Found {
    QString path;
    ReadFile file;
    Copy copy;
};

std::optional<Found> findCopy(const QString& file, const QString& copyPath) {
    platform::removeUnfinishedPrivateFiles(copyPath);
    Found found{copyPath, ReadFile(copyPath, ReadFile::Links::Refuse), {}};
    if (!found.file.isOpen())
        return std::nullopt;
    const FileInfo info = found.file.info();
    std::optional<Copy> copy;
    if (info.kind == FileKind::Regular && info.ownedByUser)
        copy = parseCopy(found.file, info.size);
    if (!copy || copy->file != file.toUtf8())
        return std::nullopt; // not a copy of this file's: another program's, left alone
    const FileInfo now = platform::fileInfo(file);
    const char* unusable = nullptr;
    if (now.kind != FileKind::Regular)
        unusable = "the file is gone";
    else if (!copy->identity.isEmpty() && now.identity != copy->identity)
        unusable = "another file stands at its name now";
    else if (digestOfPart(found.file, copy->oldStart, copy->old.size) != copy->old ||
             digestOfPart(found.file, copy->freshStart, copy->fresh.size) != copy->fresh)
        unusable = "the copy does not hold what its digests say";
    if (unusable) {
        qCWarning(lcSettings) << "the recovery copy" << copyPath << "of" << file
                              << "is removed unused:" << unusable;
        found.file.close();
        platform::removeFile(copyPath);
        return std::nullopt;
    }
    found.copy = *copy;
    return found;
}

// The copies of file in every recovery folder, best folder first.
QStringList copyPathsOf(const QString& file) {
    QStringList paths;
    for (const QString& folder : platform::recoveryFolders(false))
        paths << folder + QLatin1Char('/') + copyName(file);
    return paths;
}

} // namespace

QString recoveryCopyOf(const QString& target, bool createFolder) {
    const QString file = resolved(target);
    if (file.isEmpty())
        return {};
    const QStringList folders = platform::recoveryFolders(createFolder);
    if (folders.isEmpty())
        return {};
    return folders.front() + QLatin1Char('/') + copyName(file);
}

std::optional<Digest> rewriteInPlace(const QString& target, const Text& text, const Digest& old,
                                     QString* reason) {
    const QString file = resolved(target);
    const QString copy = recoveryCopyOf(target, true);
    const FileInfo info = platform::fileInfo(target);
    Digest fresh;
    bool kept = false;
    if (!copy.isEmpty()) {
        platform::removeUnfinishedPrivateFiles(copy);
        QString why;
        bool changed = false;
        kept = writeCopy(copy, file, info, text, old, &fresh, &why, &changed);
        if (!kept) {
            platform::removeFile(copy);
            // Someone wrote the file after the save confirmed it: writing over it would lose
            // their text, so the save fails and a later one starts again from what it holds.
            if (changed) {
                *reason = why;
                return std::nullopt;
            }
            qCWarning(lcSettings) << "no recovery copy for the save of" << target
                                  << "; it is written unprotected:" << why;
        }
    } else {
        qCWarning(lcSettings) << "no private folder for a recovery copy of" << target
                              << "(neither the state folder nor the runtime folder can be used);"
                                 " it is written unprotected";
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
    bool opened = false;
    if (!writeOver(target, text, fresh, reason, &opened)) {
        // A save that failed with the old file intact leaves nothing to finish; otherwise the copy
        // stays, and the next read finishes the save from it.
        if (kept && (!opened || digestOfFile(target) == old))
            platform::removeFile(copy);
        return std::nullopt;
    }
    if (kept)
        platform::removeFile(copy);
    return fresh;
}

void finishInterruptedSave(const QString& target) {
    const QString file = resolved(target);
    if (file.isEmpty())
        return;
    for (const QString& copyPath : copyPathsOf(file)) {
        std::optional<Found> found = findCopy(file, copyPath);
        if (!found)
            continue;
        const State state = stateOf(file, found->file, found->copy);
        if (state == State::Unreadable)
            continue; // tried again at the next read
        if (state != State::CutShort) {
            if (state == State::Foreign)
                qCWarning(lcSettings)
                    << "the recovery copy of" << file << "is removed unused:" << stateText(state);
            found->file.close();
            platform::removeFile(copyPath);
            continue;
        }
        QString reason;
        const bool done = writeWhole(
            file, partOfCopy(found->file, found->copy.freshStart, found->copy.fresh.size),
            found->copy.fresh, &reason);
        found->file.close();
        if (!done) {
            qCWarning(lcSettings) << "an interrupted save of" << file
                                  << "is not finished:" << reason;
            return;
        }
        platform::removeFile(copyPath);
        qCInfo(lcSettings) << "finished an interrupted save of" << file;
        return;
    }
}

void abandonFailedSave(const QString& target) {
    const QString file = resolved(target);
    if (file.isEmpty())
        return;
    for (const QString& copyPath : copyPathsOf(file)) {
        std::optional<Found> found = findCopy(file, copyPath);
        if (!found)
            continue;
        // The user keeps what the file held before: a save that got part of the way is undone.
        if (stateOf(file, found->file, found->copy) == State::CutShort) {
            QString reason;
            if (!writeWhole(file,
                            partOfCopy(found->file, found->copy.oldStart, found->copy.old.size),
                            found->copy.old, &reason))
                qCWarning(lcSettings)
                    << "the old text of" << file << "is not written back:" << reason;
        }
        found->file.close();
        platform::removeFile(copyPath);
    }
}

} // namespace settings::file
