// SPDX-License-Identifier: MIT
#pragma once
// The system's part of reading and saving a file: what stands at a name, reading it, replacing it
// in one step, writing over it in place, and a private file written whole or not at all. The
// choice between these, the recovery copy and the digests are the caller's and the same on every
// system; only these steps differ. Paths are the toolkit's (QString, '/' between the parts).

#include <QString>
#include <QtGlobal>
#include <functional>

namespace platform {

// A text handed over piece by piece to a sink that may refuse a piece (a failed write). A text may
// be asked for more than once (a second attempt at a save); it gives the same bytes each time.
using Sink = std::function<bool(const char* data, qsizetype size)>;
using Text = std::function<bool(const Sink& sink)>;

enum class FileKind {
    Missing,     // nothing at the name
    NoFolder,    // a part of the path on the way is not a folder
    Regular,     // a regular file
    Other,       // a folder, FIFO, socket or device
    Unavailable, // cannot be looked at: reason says why
};

// What stands at a name, as a save needs to know it.
struct FileInfo {
    FileKind kind = FileKind::Missing;
    qint64 size = 0;
    // False when the file has no write right for anyone (made read-only on purpose, so left alone
    // even where the user could write it anyway, as root can).
    bool writable = true;
    // The file is this user's own.
    bool ownedByUser = false;
    // What a replacement keeps of the old file, in the system's own terms: the POSIX variant keeps
    // the mode bits and the group here; another system may keep its attributes.
    quint32 keptMode = 0;
    qint64 keptGroup = -1;
    // Which file this is on its system, whatever its name (device and inode; volume serial and
    // file index on Windows): stays while the file is written in place. Empty where unknown.
    QByteArray identity;
    // The system's words, with the path, when nothing could be looked at; what stands there
    // ("path: is a folder"), when kind is Other.
    QString reason;
};

// Errors the portable code names itself, told in the system's words.
enum class Problem {
    NotAFile,     // what stands there is not a regular file
    TooLarge,     // larger than the reader takes
    AccessDenied, // the user may not write it
    BadData,      // what was written does not read back as the text (an input/output error)
};
// "path: the system's text for the problem".
QString describe(const QString& path, Problem problem);

// What stands at path, through any links.
FileInfo fileInfo(const QString& path);
// The file a chain of links ends at (which may not exist), or path itself.
QString followLinks(const QString& path);
// path with its folder resolved to its real, absolute path, so that every name of one file gives
// one path; empty when the folder cannot be resolved.
QString absolutePath(const QString& path);
// Whether the save may write there, as the save will be made (with the effective user's rights):
// a file, whether it may be written; a folder, whether files may be made, renamed and removed in
// it. Where not, *reason (when given) has the system's words ("Read-only file system").
bool mayWrite(const QString& path, QString* reason = nullptr);

// A file open for reading. Opening never blocks, whatever stands at the name, and never reads.
class ReadFile {
public:
    enum class Links { Follow, Refuse };
    ReadFile() = default;
    explicit ReadFile(const QString& path, Links links = Links::Follow);
    ~ReadFile();
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool isOpen() const { return handle_ != kNone; }
    // What the open file is; when it is not open, why the open failed (kind Missing or
    // Unavailable, with the reason).
    FileInfo info() const;
    // Reads up to size bytes from the current offset: the count, 0 at the end, -1 on a failure
    // (reason() says why). Goes on after interruptions.
    qint64 read(char* into, qsizetype size);
    // Reads exactly size bytes at offset at; false on a failure or at the end.
    bool readAt(char* into, qsizetype size, qint64 at);
    // Why the open or the last read failed: "path: text".
    QString reason() const { return reason_; }
    void close();

private:
    // What the open file is: the variant's own look at its handle.
    FileInfo openInfo() const;

    static constexpr qintptr kNone = -1;
    QString path_;
    qintptr handle_ = kNone; // the system's handle of the open file
    QString reason_;
    bool missing_ = false; // the open found nothing at the name
};

// Replaces target (a regular file or nothing; links already followed) by text in one step: the
// text goes to a new file in the same folder, is flushed to the disk, and is renamed over target,
// so the folder holds the whole old or the whole new text at every moment. old: what stood there
// (its kept mode and group are given to the new file where the file system keeps them), or null
// when nothing did. Leftovers of saves of this name that were killed are removed first. False with
// *reason on a failure; *overwriteRefused then tells that only the rename over the old file was
// refused (some user-space FAT drivers do), which is as it was.
bool replaceFile(const QString& target, const Text& text, const FileInfo* old, QString* reason,
                 bool* overwriteRefused);

// Writes text over the regular file target in place: room for size bytes is taken first (a full
// disk leaves the old text), then the text is written from the start, the file cut after it and
// flushed to the disk. False with *reason on a failure; *opened (when given) then tells whether
// the file was opened for writing at all (where it was not, it is as it was).
bool writeInPlace(const QString& target, qint64 size, const Text& text, QString* reason,
                  bool* opened = nullptr);

// Writes path, a file only this user may read, whole or not at all: under a name of its own
// first, flushed, then renamed to path. False with *reason on a failure.
bool writePrivateFile(const QString& path, const Text& text, QString* reason);
// Removes what a writePrivateFile of path that was killed left behind (this user's own files
// only).
void removeUnfinishedPrivateFiles(const QString& path);

// Removes the file at path; false when it could not be removed.
bool removeFile(const QString& path);

} // namespace platform
