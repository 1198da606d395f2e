// SPDX-License-Identifier: MIT
#pragma once
// What the Windows file tests do to files and folders outside the code they test, through the
// system's own calls: read and write bytes, list a folder, make a file or folder read-only, and
// close a folder to new files (under Wine as well).

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTest>
#include <string>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>

namespace winfiles {

inline std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The file's bytes, read by the system's own calls.
inline bool exists(const QString& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file's bytes, read by the system's own calls.
inline QByteArray bytesOf(const QString& path) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArray("<no file>");
    QByteArray bytes;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    const bool ok = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &n, nullptr) &&
                    n == DWORD(bytes.size());
    CloseHandle(file);
    return ok;
}

inline QStringList namesIn(const QString& folder) {
    QStringList names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(folder + QStringLiteral("/*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    names.sort();
    return names;
}

inline bool setReadOnly(const QString& path, bool readOnly) {
    return SetFileAttributesW(wide(path).c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

// Under Wine, sets the Unix mode of what is at path with the system's own chmod, and waits until
// it has run: Wine keeps a folder's rights beside it without applying them, and the mode is what
// counts there. Wine does not wait for a Unix program, so a mark file made after the chmod tells
// when it is done. False where this is not Wine.
inline bool setUnixMode(const QString& path, const char* mode) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return false;
    const QString mark = path + QStringLiteral(".mode-set");
    char* name = unixName(wide(path).c_str());
    char* markName = unixName(wide(mark).c_str());
    if (!name || !markName)
        return false;
    const std::wstring command = L"/bin/sh -c \"chmod " + QString::fromLatin1(mode).toStdWString() +
                                 L" '" + QString::fromLocal8Bit(name).toStdWString() +
                                 L"' && touch '" + QString::fromLocal8Bit(markName).toStdWString() +
                                 L"'\"";
    HeapFree(GetProcessHeap(), 0, name);
    HeapFree(GetProcessHeap(), 0, markName);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = command;
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const bool done = QTest::qWaitFor([&] { return exists(mark); }, 10000);
    DeleteFileW(wide(mark).c_str());
    return done;
}

// Gives the folder rights for this user alone: reading and listing, and writing too when asked.
inline bool setFolderWritable(const QString& folder, bool writable) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    if (!known)
        return false;
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions =
        writable ? FILE_ALL_ACCESS : (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName =
        reinterpret_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    ACL* acl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring path = wide(folder);
    const DWORD result =
        SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    setUnixMode(folder, writable ? "u+w" : "a-w");
    return result == ERROR_SUCCESS;
}

// Whether a file can be made in folder, as the user running the test.
inline bool canMakeFileIn(const QString& folder) {
    static int probes = 0;
    const QString probe = folder + QStringLiteral("/probe-%1.tmp").arg(++probes);
    HANDLE file = CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

inline QString localAppData() {
    wchar_t* base = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(base));
    CoTaskMemFree(base);
    return folder;
}

} // namespace winfiles
