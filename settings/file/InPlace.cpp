// SPDX-License-Identifier: MIT
#include "InPlace.h"

#include "Log.h"
#include "Replace.h"

#include <platform/PrivateFolders.h>

namespace inifile {

using platform::FileInfo;
using platform::FileKind;
using platform::ReadFile;

namespace {

// A recovery copy: a header naming the file and its old text, the new text, and a trailer with the
// new text's digest. A copy cut short has no trailer that fits, so it is never taken for whole.
const QByteArray kMagic = QByteArrayLiteral("Mirelo recovery 1\n");
constexpr qsizetype kMaxHeader = 16 * 1024;
constexpr qsizetype kMaxTrailer = 64;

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

std::optional<Copy> parseCopy(ReadFile& in, qint64 size) {
    QByteArray head(qsizetype(std::min<qint64>(size, kMaxHeader)), Qt::Uninitialized);
    if (!in.readAt(head.data(), head.size(), 0) || !head.startsWith(kMagic))
        return std::nullopt;
    const qsizetype end = head.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = head.mid(kMagic.size(), end - kMagic.size()).split('\n');
    if (lines.size() != 2 || !lines[0].startsWith("file ") || !lines[1].startsWith("old "))
        return std::nullopt;
    Copy copy;
    copy.file = QByteArray::fromHex(lines[0].mid(5));
    const std::optional<Digest> old = Digest::fromText(lines[1].mid(4));
    if (!old)
        return std::nullopt;
    copy.old = *old;
    copy.textStart = end + 2;
    QByteArray tail(qsizetype(std::min<qint64>(size - copy.textStart, kMaxTrailer)),
                    Qt::Uninitialized);
    if (!in.readAt(tail.data(), tail.size(), size - tail.size()) || !tail.endsWith('\n'))
        return std::nullopt;
    const qsizetype mark = tail.lastIndexOf("\nnew ");
    if (mark < 0)
        return std::nullopt;
    const std::optional<Digest> fresh = Digest::fromText(tail.mid(mark + 5).chopped(1));
    if (!fresh || copy.textStart + fresh->size + (tail.size() - mark) != size)
        return std::nullopt;
    copy.fresh = *fresh;
    return copy;
}

// The text of a copy, read back in blocks.
Text textOfCopy(ReadFile& in, const Copy& copy) {
    return [&in, copy](const Sink& sink) {
        QByteArray block(qsizetype(1) << 18, Qt::Uninitialized);
        for (qint64 done = 0; done < copy.fresh.size;) {
            const qsizetype n = qsizetype(std::min<qint64>(block.size(), copy.fresh.size - done));
            if (!in.readAt(block.data(), n, copy.textStart + done) || !sink(block.constData(), n))
                return false;
            done += n;
        }
        return true;
    };
}

std::optional<Digest> digestOfFile(const QString& path) {
    ReadFile in(path);
    if (!in.isOpen() || in.info().kind != FileKind::Regular)
        return std::nullopt;
    return digestOf(in);
}

// Writes the copy whole: a copy that has its name is whole.
bool writeCopy(const QString& copyPath, const QString& file, const Text& text, const Digest& old,
               Digest* fresh, QString* reason) {
    const QByteArray header =
        kMagic + "file " + file.toUtf8().toHex() + "\nold " + old.toText() + "\n\n";
    return platform::writePrivateFile(
        copyPath,
        [&](const Sink& sink) {
            DigestBuilder digest;
            bool ok = sink(header.constData(), header.size()) &&
                      text([&](const char* data, qsizetype size) {
                          digest.add(data, size);
                          return sink(data, size);
                      });
            *fresh = digest.value();
            const QByteArray trailer = "\nnew " + fresh->toText() + '\n';
            return ok && sink(trailer.constData(), trailer.size());
        },
        reason);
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

} // namespace

QString recoveryCopyOf(const QString& target, bool createFolder) {
    const QString file = platform::absolutePath(target);
    if (file.isEmpty())
        return {};
    const QString folder = platform::recoveryFolder(createFolder);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + nameOf(target) + QLatin1Char('.') +
           QString::fromLatin1(digestName(file.toUtf8())) + QStringLiteral(".recovery");
}

std::optional<Digest> rewriteInPlace(const QString& target, const Text& text, const Digest& old,
                                     QString* reason) {
    const QString copy = recoveryCopyOf(target, true);
    Digest fresh;
    bool kept = false;
    if (!copy.isEmpty()) {
        platform::removeUnfinishedPrivateFiles(copy);
        QString why;
        kept = writeCopy(copy, platform::absolutePath(target), text, old, &fresh, &why);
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
    bool opened = false;
    if (!writeOver(target, text, fresh, reason, &opened)) {
        // Where the file could not even be opened it holds the old text; otherwise the copy
        // stays: the next read finishes the save from it.
        if (kept && !opened)
            platform::removeFile(copy);
        return std::nullopt;
    }
    if (kept)
        platform::removeFile(copy);
    return fresh;
}

void finishInterruptedSave(const QString& target) {
    const QString copyPath = recoveryCopyOf(target);
    if (copyPath.isEmpty())
        return;
    platform::removeUnfinishedPrivateFiles(copyPath);
    ReadFile in(copyPath, ReadFile::Links::Refuse);
    if (!in.isOpen())
        return;
    const FileInfo info = in.info();
    std::optional<Copy> copy;
    if (info.kind == FileKind::Regular && info.ownedByUser)
        copy = parseCopy(in, info.size);
    if (!copy || copy->file != platform::absolutePath(target).toUtf8())
        return; // not a copy of this file's
    const std::optional<Digest> now = digestOfFile(target);
    bool drop = !now || *now == copy->fresh || *now == copy->old;
    if (!drop) {
        // The copy must be whole before it replaces anything.
        DigestBuilder digest;
        textOfCopy(in, *copy)([&](const char* data, qsizetype size) {
            digest.add(data, size);
            return true;
        });
        drop = digest.value() != copy->fresh;
    }
    if (drop) {
        in.close();
        platform::removeFile(copyPath);
        return;
    }
    QString reason;
    bool done = false;
    bool inPlace = true;
    const FileInfo old = platform::fileInfo(target);
    if (old.kind == FileKind::Regular && platform::mayWrite(folderOf(target))) {
        bool overwriteRefused = false;
        done = inifile::replaceFile(target, textOfCopy(in, *copy), &old, &reason, &overwriteRefused)
                   .has_value();
        inPlace = overwriteRefused;
    }
    if (inPlace)
        done = writeOver(target, textOfCopy(in, *copy), copy->fresh, &reason);
    in.close();
    if (!done) {
        qCWarning(lcSettings) << "an interrupted save of" << target << "is not finished:" << reason;
        return;
    }
    platform::removeFile(copyPath);
    qCInfo(lcSettings) << "finished an interrupted save of" << target;
}

} // namespace inifile
