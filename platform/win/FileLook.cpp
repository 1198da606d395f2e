// SPDX-License-Identifier: MIT
// What stands at a name, and reading a file, through the system's wide-character calls only, so
// that a path in any script works whatever the system's code page.
#include <platform/FileSave.h>

#include "ErrorText.h"
#include "Files.h"
#include "WinPath.h"

#include <QDir>
#include <aclapi.h>
#include <algorithm>

namespace platform {

using namespace win;

namespace {

// Whether the user named by the token owns the object that handle is open on.
bool ownedByThisUser(HANDLE handle) {
    // The owner's SID lies inside the descriptor, so the descriptor may be freed only after
    // EqualSid has compared it. When any of the system calls fails, the answer is false.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // TOKEN_USER only points to its SID, which the system writes behind it in the same buffer;
        // with room for the longest SID, one call is enough.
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
    // openForLooking and ReadFile can open folders too, so a folder is told apart here, by its
    // attributes.
    const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    info.kind = folder ? FileKind::Other : FileKind::Regular;
    if (folder)
        info.reason = QDir::toNativeSeparators(path) + QStringLiteral(": is a folder");
    // The size comes in two 32-bit halves: a high part of 1 and a low part of 5 make 4294967301
    // bytes.
    info.size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.writable = !(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    info.ownedByUser = ownedByThisUser(handle);
    info.keptMode = quint32(data.dwFileAttributes & kKeptAttributes);
    // The volume and the file's index on it name the file whatever its name, as long as it lives.
    info.identity =
        QByteArray::number(quint32(data.dwVolumeSerialNumber), 16) + ':' +
        QByteArray::number((quint64(data.nFileIndexHigh) << 32) | data.nFileIndexLow, 16);
    return info;
}

// Whether some folder on the way to path is a file instead.
bool fileOnTheWay(const QString& path) {
    // Cuts off the last part again and again until some name exists, and that one decides. For
    // "C:/a/b/c.txt" where "C:/a" is a file, "C:/a/b" has no attributes, "C:/a" has them and is no
    // folder: true. With no slash left but a leading one, nothing was in the way.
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

// Asks only for the attributes and, through READ_CONTROL, the owner, and shares everything, so
// files that others have open can still be looked at. CreateFileW opens folders only with
// FILE_FLAG_BACKUP_SEMANTICS. The caller closes the handle.
HANDLE openForLooking(const QString& path, bool followLinks) {
    return CreateFileW(
        wide(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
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

// GetFileAttributesW tells of the link itself, not of its target, so ordinary files and missing
// names return unchanged without being opened.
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
        // Fetched at once, since later system calls may overwrite the thread's last error.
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

// Resolves only the folder, so the name itself need not exist, and a link standing there stays a
// link. "a.txt" gives the folder "." and "/a.txt" gives "/", which the minimum length of 1 keeps
// from becoming empty. An empty result means that the folder could not be opened or named.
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

bool mayWrite(const QString& path, QString* reason) {
    const auto refuse = [&](DWORD error) {
        if (reason)
            *reason = reasonFor(path, error);
        return false;
    };
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refuse(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The folder's rights are the system's to weigh (inherited entries, groups, privileges):
        // a file that removes itself when closed is made there to ask it.
        const QString probe = path + QStringLiteral("/.mirelo-probe-") + randomLetters();
        // CREATE_NEW fails rather than open a file already there, and FILE_FLAG_DELETE_ON_CLOSE
        // needs the DELETE right asked for here. Closing the handle removes the probe.
        HANDLE file =
            CreateFileW(wide(probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return refuse(GetLastError());
        CloseHandle(file);
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return refuse(ERROR_ACCESS_DENIED);
    // Opening with OPEN_EXISTING and closing again leaves the content alone; the system weighs the
    // rights while it opens.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || refuse(error); // the right is there; busy
    }
    CloseHandle(file);
    return true;
}

// Every failing path sets reason_ and returns before handle_ is assigned. Folders open as well,
// thanks to FILE_FLAG_BACKUP_SEMANTICS, and openInfo then reports them as Other.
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
    // FILE_FLAG_OPEN_REPARSE_POINT does not refuse a link but opens the link itself, so it is
    // recognised here. Asking the handle, not the name, ties the answer to the very file that will
    // be read. If the information can't be had, the file is refused too.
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

// Describes the file held open, even if path_ has since come to name another one.
FileInfo ReadFile::openInfo() const {
    return infoOfHandle(reinterpret_cast<HANDLE>(handle_), path_);
}

// May deliver less than size, as one call takes at most 1 GiB to fit a DWORD; 0 means the end of
// the file, -1 a failure.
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

// Reads all of size or fails, looping over partial reads; a size of 0 succeeds at once. The handle
// is synchronous, so this also moves the position from which read goes on.
bool ReadFile::readAt(char* into, qsizetype size, qint64 at) {
    if (!isOpen())
        return false;
    while (size > 0) {
        // Rebuilt on each pass because at has moved on. An offset of 4294967301 splits into Offset
        // 5 and OffsetHigh 1.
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

// Resetting handle_ makes a second call harmless and lets read and readAt fail cleanly afterwards.
void ReadFile::close() {
    if (isOpen())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

} // namespace platform
