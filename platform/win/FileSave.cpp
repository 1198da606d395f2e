// SPDX-License-Identifier: MIT
// Saving files through the system's wide-character calls only, so that a path in any script works
// whatever the system's code page; the bytes of a text are written as they come.
#include <platform/FileSave.h>

#include "ErrorText.h"
#include "Files.h"
#include "Log.h"
#include "WinPath.h"

#include <algorithm>

namespace platform {

using namespace win;

namespace {

// Names of unfinished saves: "." + the file's name + kTempTag + six letters or digits, as the
// other systems name them.
const QString kTempTag = QStringLiteral(".mirelo-save-");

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
        if (entry.size() != prefix.size() + kRandomLetters ||
            entry.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0 ||
            found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const QString tail = entry.right(kRandomLetters);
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

} // namespace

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
