// SPDX-License-Identifier: MIT
#include "Save.h"

#include "InPlace.h"
#include "Log.h"
#include "Replace.h"

namespace settings::file {

using platform::FileInfo;
using platform::FileKind;
using platform::Problem;

Opened openForReading(const QString& path, qint64 limit) {
    Opened opened;
    // Looked at before it is opened, so that nothing but a regular file is ever opened.
    const FileInfo info = platform::fileInfo(path);
    auto refuse = [&](Found found, const QString& reason) {
        opened.found = found;
        opened.reason = reason;
        return std::move(opened);
    };
    switch (info.kind) {
    case FileKind::Missing:
    case FileKind::NoFolder:
        return refuse(Found::Missing, info.reason);
    case FileKind::Unavailable:
        return refuse(Found::Unreadable, info.reason);
    case FileKind::Other:
        return refuse(Found::NotAFile, info.reason);
    case FileKind::Regular:
        break;
    }
    if (info.size > limit)
        return refuse(Found::TooLarge, platform::describe(path, Problem::TooLarge));
    platform::ReadFile file(path);
    const FileInfo now = file.info();
    if (!file.isOpen())
        return refuse(now.kind == FileKind::Missing ? Found::Missing : Found::Unreadable,
                      now.reason);
    // What was opened is what was looked at, still a regular file.
    if (now.kind != FileKind::Regular || now.size > limit) {
        const Found found = now.kind == FileKind::Other ? Found::NotAFile
                            : now.size > limit          ? Found::TooLarge
                                                        : Found::Unreadable;
        return refuse(found, platform::describe(path, Problem::NotAFile));
    }
    opened.found = Found::Regular;
    opened.file = std::move(file);
    opened.size = now.size;
    return opened;
}

std::optional<Digest> saveText(const QString& path, const Text& text, const Digest& old,
                               QString* reason) {
    const QString target = platform::followLinks(path);
    const FileInfo info = platform::fileInfo(target);
    bool overwriteRefused = false;
    switch (info.kind) {
    case FileKind::Missing:
        return settings::file::replaceFile(target, text, nullptr, reason, &overwriteRefused);
    case FileKind::NoFolder:
    case FileKind::Unavailable:
        *reason = info.reason;
        return std::nullopt;
    case FileKind::Other:
        *reason = info.reason;
        return std::nullopt;
    case FileKind::Regular:
        break;
    }
    if (!info.writable) {
        *reason = platform::describe(target, Problem::AccessDenied);
        return std::nullopt;
    }
    if (!platform::mayWrite(target, reason))
        return std::nullopt;
    if (platform::mayWrite(folderOf(target))) {
        std::optional<Digest> written =
            settings::file::replaceFile(target, text, &info, reason, &overwriteRefused);
        if (written || !overwriteRefused)
            return written;
        // The old file is untouched, and the file system keeps its name: written over instead.
        qCDebug(lcSettings) << "no rename over" << target << "here:" << *reason;
    }
    return rewriteInPlace(target, text, old, reason);
}

} // namespace settings::file
