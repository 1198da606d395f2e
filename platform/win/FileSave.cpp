// SPDX-License-Identifier: MIT
// Reading and saving files through the system's wide-character calls only, so that a path in any
// script works whatever the system's code page; the bytes of a text are written as they come.
#include <platform/FileSave.h>

#include "ErrorText.h"
#include "Log.h"
#include "WinPath.h"

#include <QDir>
#include <QRandomGenerator>
#include <aclapi.h>
#include <algorithm>
#include <string>

namespace platform {

namespace {

// Names of unfinished saves: "." + the file's name + kTempTag + six letters or digits, as the
// other systems name them.
const QString kTempTag = QStringLiteral(".mirelo-save-");
constexpr int kTempLetters = 6;

QString randomLetters() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tail;
    for (int i = 0; i < kTempLetters; ++i)
        tail += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return tail;
}

bool isLetterOrDigit(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// Removes the regular files in folder whose names are prefix and six letters or digits.
void removeNamed(const QString& folder, const QString& prefix) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = wide(folder + QLatin1Char('/') + prefix + QStringLiteral("*"));
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const QString entry = QString::fromWCharArray(found.cFileName);
        if (entry.size() != prefix.size() + kTempLetters ||
            entry.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0 ||
            found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const QString tail = entry.right(kTempLetters);
        if (std::all_of(tail.begin(), tail.end(), isLetterOrDigit))
            DeleteFileW(wide(folder + QLatin1Char('/') + entry).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Writes the whole text to an open file from its current offset; the count written.
bool writeText(HANDLE file, const Text& text, qint64* written, DWORD* error) {
    *written = 0;
    *error = ERROR_SUCCESS;
    const bool ok = text([&](const char* data, qsizetype size) {
        while (size > 0) {
            const DWORD chunk = DWORD(std::min<qsizetype>(size, qsizetype(1) << 30));
            DWORD done = 0;
            if (!WriteFile(file, data, chunk, &done, nullptr) || done == 0) {
                *error = GetLastError();
                return false;
            }
            data += done;
            size -= qsizetype(done);
            *written += done;
        }
        return true;
    });
    if (!ok && *error == ERROR_SUCCESS)
        *error = ERROR_WRITE_FAULT;
    return ok;
}

// Writes text to a new file of that name, flushed to the disk; false with the error.
bool writeNewFile(const QString& path, const Text& text, DWORD* error) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    qint64 written = 0;
    bool ok = writeText(file, text, &written, error);
    if (ok && !FlushFileBuffers(file)) {
        *error = GetLastError();
        ok = false;
    }
    CloseHandle(file);
    if (!ok)
        DeleteFileW(wide(path).c_str());
    return ok;
}

bool moveOver(const QString& from, const QString& to, DWORD* error) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = GetLastError();
    return false;
}

// The errors of a rename over an old file that leave the old file as it was and say only that
// the rename itself was refused.
bool onlyRenameRefused(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION;
}

// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether the user named by the token owns the object that handle is open on.
bool ownedByThisUser(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
            mine = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return mine;
}

// What the open handle is.
FileInfo infoOfHandle(HANDLE handle, const QString& path) {
    FileInfo info;
    // A device, pipe or console: nothing a save writes, and no file information to ask for.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        info.kind = FileKind::Other;
        info.reason = QDir::toNativeSeparators(path) + QStringLiteral(": is not a file on a disk");
        return info;
    }
    BY_HANDLE_FILE_INFORMATION data;
    if (!GetFileInformationByHandle(handle, &data)) {
        info.kind = FileKind::Unavailable;
        info.reason = reasonFor(path, GetLastError());
        return info;
    }
    const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    info.kind = folder ? FileKind::Other : FileKind::Regular;
    if (folder)
        info.reason = QDir::toNativeSeparators(path) + QStringLiteral(": is a folder");
    info.size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.writable = !(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    info.ownedByUser = ownedByThisUser(handle);
    info.keptMode = quint32(data.dwFileAttributes & kKeptAttributes);
    return info;
}

// Whether some folder on the way to path is a file instead.
bool fileOnTheWay(const QString& path) {
    QString up = path;
    for (;;) {
        const qsizetype slash = up.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        up.truncate(slash);
        const DWORD attributes = GetFileAttributesW(wide(up).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
}

HANDLE openForLooking(const QString& path, bool followLinks) {
    return CreateFileW(
        wide(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// A file made read-only on purpose is never written, even where the system would let this user
// write it anyway (an administrator's rights, or root's under Wine).
bool isReadOnly(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace

QString describe(const QString& path, Problem problem) {
    switch (problem) {
    case Problem::NotAFile:
        return reasonFor(path, ERROR_INVALID_PARAMETER);
    case Problem::TooLarge:
        return reasonFor(path, ERROR_FILE_TOO_LARGE);
    case Problem::AccessDenied:
        return reasonFor(path, ERROR_ACCESS_DENIED);
    case Problem::BadData:
        break;
    }
    return reasonFor(path, ERROR_IO_DEVICE);
}

QString followLinks(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    HANDLE handle = openForLooking(path, true);
    if (handle == INVALID_HANDLE_VALUE)
        return path; // a link to nothing: saved under its own name
    const QString target = finalPathOf(handle);
    CloseHandle(handle);
    return target.isEmpty() ? path : target;
}

FileInfo fileInfo(const QString& path) {
    HANDLE handle = openForLooking(path, true);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        FileInfo info;
        info.reason = reasonFor(path, error);
        if (error == ERROR_FILE_NOT_FOUND)
            info.kind = FileKind::Missing;
        else if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY)
            info.kind = fileOnTheWay(path) ? FileKind::NoFolder : FileKind::Missing;
        else
            info.kind = FileKind::Unavailable;
        return info;
    }
    FileInfo info = infoOfHandle(handle, path);
    CloseHandle(handle);
    return info;
}

QString absolutePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder =
        slash < 0 ? QStringLiteral(".") : path.left(std::max<qsizetype>(slash, 1));
    const QString name = path.mid(slash + 1);
    HANDLE handle =
        openForLooking(folder == QLatin1String(".") ? QDir::currentPath() : folder, true);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    QString real = finalPathOf(handle);
    CloseHandle(handle);
    if (real.isEmpty())
        return {};
    if (!real.endsWith(QLatin1Char('/')))
        real += QLatin1Char('/');
    return real + name;
}

bool mayWrite(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The folder's rights are the system's to weigh (inherited entries, groups, privileges):
        // a file that removes itself when closed is made there to ask it.
        const QString probe = path + QStringLiteral("/.mirelo-probe-") + randomLetters();
        HANDLE file =
            CreateFileW(wide(probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return false;
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION; // the right is there; the file is busy
    CloseHandle(file);
    return true;
}

ReadFile::ReadFile(const QString& path, Links links) : path_(path) {
    HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN |
                        (links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                    nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        reason_ = reasonFor(path, error);
        return;
    }
    if (links == Links::Refuse) {
        BY_HANDLE_FILE_INFORMATION data;
        if (!GetFileInformationByHandle(handle, &data) ||
            data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            reason_ = reasonFor(path, ERROR_CANT_RESOLVE_FILENAME);
            CloseHandle(handle);
            return;
        }
    }
    handle_ = reinterpret_cast<qintptr>(handle);
}

ReadFile::~ReadFile() {
    close();
}

ReadFile::ReadFile(ReadFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), reason_(std::move(other.reason_)),
      missing_(other.missing_) {
    other.handle_ = kNone;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        reason_ = std::move(other.reason_);
        missing_ = other.missing_;
        other.handle_ = kNone;
    }
    return *this;
}

FileInfo ReadFile::info() const {
    if (!isOpen()) {
        FileInfo info;
        info.kind = missing_ ? FileKind::Missing : FileKind::Unavailable;
        info.reason = reason_;
        return info;
    }
    return infoOfHandle(reinterpret_cast<HANDLE>(handle_), path_);
}

qint64 ReadFile::read(char* into, qsizetype size) {
    if (!isOpen())
        return -1;
    DWORD done = 0;
    const DWORD chunk = DWORD(std::min<qsizetype>(size, qsizetype(1) << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), into, chunk, &done, nullptr)) {
        reason_ = reasonFor(path_, GetLastError());
        return -1;
    }
    return qint64(done);
}

bool ReadFile::readAt(char* into, qsizetype size, qint64 at) {
    if (!isOpen())
        return false;
    while (size > 0) {
        OVERLAPPED where = {};
        where.Offset = DWORD(quint64(at) & 0xffffffffu);
        where.OffsetHigh = DWORD(quint64(at) >> 32);
        DWORD done = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(size, qsizetype(1) << 30));
        if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), into, chunk, &done, &where)) {
            const DWORD error = GetLastError();
            reason_ = reasonFor(path_, error == ERROR_HANDLE_EOF ? ERROR_IO_DEVICE : error);
            return false;
        }
        if (done == 0) {
            reason_ = reasonFor(path_, ERROR_HANDLE_EOF);
            return false;
        }
        into += done;
        size -= qsizetype(done);
        at += done;
    }
    return true;
}

void ReadFile::close() {
    if (isOpen())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

bool replaceFile(const QString& target, const Text& text, const FileInfo* old, QString* reason,
                 bool* overwriteRefused) {
    *overwriteRefused = false;
    if (isReadOnly(target)) {
        *reason = reasonFor(target, ERROR_ACCESS_DENIED);
        return false;
    }
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : target.left(slash);
    const QString prefix = QLatin1Char('.') + target.mid(slash + 1) + kTempTag;
    removeNamed(folder, prefix);
    const QString temp = folder + QLatin1Char('/') + prefix + randomLetters();
    DWORD error = ERROR_SUCCESS;
    if (!writeNewFile(temp, text, &error)) {
        *reason = reasonFor(temp, error);
        return false;
    }
    if (old) {
        if (old->keptMode)
            SetFileAttributesW(wide(temp).c_str(), DWORD(old->keptMode) & kKeptAttributes);
        // ReplaceFileW keeps what the old file had of its own: its rights, its creation time,
        // its short name.
        if (ReplaceFileW(wide(target).c_str(), wide(temp).c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr))
            return true;
        error = GetLastError();
        qCDebug(lcWinSettings).noquote()
            << "ReplaceFileW:" << reasonFor(target, error) << "- renamed over it instead";
    }
    DWORD moveError = ERROR_SUCCESS;
    if (moveOver(temp, target, &moveError))
        return true;
    DeleteFileW(wide(temp).c_str());
    *reason = reasonFor(target, moveError);
    *overwriteRefused = old && onlyRenameRefused(moveError) &&
                        GetFileAttributesW(wide(target).c_str()) != INVALID_FILE_ATTRIBUTES;
    return false;
}

bool writeInPlace(const QString& target, qint64 size, const Text& text, QString* reason,
                  bool* opened) {
    if (opened)
        *opened = false;
    if (isReadOnly(target)) {
        *reason = reasonFor(target, ERROR_ACCESS_DENIED);
        return false;
    }
    HANDLE file = CreateFileW(wide(target).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = reasonFor(target, GetLastError());
        return false;
    }
    if (opened)
        *opened = true;
    const auto fail = [&](DWORD error) {
        *reason = reasonFor(target, error);
        CloseHandle(file);
        return false;
    };
    LARGE_INTEGER old = {};
    if (!GetFileSizeEx(file, &old))
        return fail(GetLastError());
    // Room first: where the disk is full, the file keeps its old text and length.
    if (size > old.QuadPart) {
        LARGE_INTEGER end = {};
        end.QuadPart = size;
        if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
            const DWORD error = GetLastError();
            if (SetFilePointerEx(file, old, nullptr, FILE_BEGIN))
                SetEndOfFile(file);
            return fail(error);
        }
    }
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return fail(GetLastError());
    qint64 written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!writeText(file, text, &written, &error))
        return fail(error);
    LARGE_INTEGER end = {};
    end.QuadPart = written;
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
        !FlushFileBuffers(file))
        return fail(GetLastError());
    if (!CloseHandle(file)) {
        *reason = reasonFor(target, GetLastError());
        return false;
    }
    return true;
}

bool writePrivateFile(const QString& path, const Text& text, QString* reason) {
    const QString temp = path + QLatin1Char('.') + randomLetters();
    DWORD error = ERROR_SUCCESS;
    if (!writeNewFile(temp, text, &error)) {
        *reason = reasonFor(temp, error);
        return false;
    }
    if (!moveOver(temp, path, &error)) {
        DeleteFileW(wide(temp).c_str());
        *reason = reasonFor(path, error);
        return false;
    }
    return true;
}

void removeUnfinishedPrivateFiles(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    removeNamed(path.left(slash), path.mid(slash + 1) + QLatin1Char('.'));
}

bool removeFile(const QString& path) {
    return DeleteFileW(wide(path).c_str()) != 0;
}

} // namespace platform
