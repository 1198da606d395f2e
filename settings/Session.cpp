// SPDX-License-Identifier: MIT
#include "Session.h"

#include <settings/file/InPlace.h>
#include <settings/file/Log.h>

#include <platform/FileSave.h>

#include <optional>

namespace settings {

namespace {

// A file this large is no settings file; refusing it keeps a stray path from exhausting memory.
constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;

} // namespace

void Session::read() {
    doc = settings::ini::Document();
    confirmed = true;
    settings::file::finishInterruptedSave(path);
    settings::file::Opened opened = settings::file::openForReading(path, kMaxFileSize);
    found = opened.found;
    problem = opened.reason;
    if (found == Found::TooLarge)
        qCWarning(lcSettings) << "not read, larger than" << kMaxFileSize
                              << "bytes:" << opened.reason;
    else if (found != Found::Regular && found != Found::Missing)
        qCWarning(lcSettings) << "not read:" << opened.reason;
    if (found != Found::Regular)
        return;
    // Read in blocks straight into the document; the digest tells later whether the file
    // still holds these bytes.
    settings::file::DigestBuilder digestOfRead;
    qint64 got = 0;
    const bool ok = settings::ini::Document::read(
        &doc,
        [&](char* into, qsizetype room) -> qsizetype {
            const qint64 n = opened.file.read(into, room);
            if (n < 0 || got + n > kMaxFileSize)
                return -1;
            got += n;
            digestOfRead.add(into, qsizetype(n));
            return qsizetype(n);
        },
        opened.size);
    if (!ok) {
        found = Found::Unreadable;
        // A file that grew past the limit while it was read fails without a system error.
        problem = !opened.file.reason().isEmpty()
                      ? opened.file.reason()
                      : platform::describe(path, platform::Problem::TooLarge);
        qCWarning(lcSettings) << "not read:" << problem;
        return;
    }
    digest = digestOfRead.value();
}

bool Session::holdsText() const {
    settings::file::Opened now = settings::file::openForReading(path, kMaxFileSize);
    // What could not be read is tried again; a file too large stays unread.
    bool same = now.found == found && now.found != Found::Unreadable;
    if (now.file.isOpen())
        same = same && now.size == digest.size && settings::file::digestOf(now.file) == digest;
    return same;
}

bool Session::vanished() const {
    return found == Found::Regular && platform::fileInfo(path).kind == platform::FileKind::Missing;
}

void Session::confirm() {
    if (!holdsText()) {
        read();
        for (const Change& change : changes)
            change(doc);
    }
    confirmed = true;
}

bool Session::save() {
    confirm();
    if (!doc.changed())
        return true; // the file holds these values already
    std::optional<settings::file::Digest> written;
    QString reason = problem;
    if (found == Found::Missing || found == Found::Regular) {
        // A file the next start would not read is never written: the limits agree.
        bool tooLarge = false;
        written = settings::file::saveText(
            path,
            [this, &tooLarge](const settings::file::Sink& sink) {
                qint64 size = 0;
                return doc.write([&](const char* data, qsizetype n) {
                    size += n;
                    tooLarge = size > kMaxFileSize;
                    return !tooLarge && sink(data, n);
                });
            },
            digest, &reason);
        if (!written && tooLarge)
            reason = path + QStringLiteral(": the settings would be larger than ") +
                     QString::number(kMaxFileSize) +
                     QStringLiteral(" bytes, more than a start reads");
    }
    if (!written) {
        qCWarning(lcSettings) << "not saved:" << reason;
        return false;
    }
    doc.markSaved();
    found = Found::Regular;
    problem.clear();
    digest = *written;
    changes.clear();
    return true;
}

} // namespace settings
