// SPDX-License-Identifier: MIT
// The recovery folder on Windows: %LOCALAPPDATA%\Mirelo. The user's profile folders are closed to
// other users by the rights they inherit, and the local one does not travel with a roaming
// profile, as a copy bound to one machine's file should not.
#include <platform/PrivateFolders.h>

#include "ErrorText.h"
#include "Log.h"
#include "WinPath.h"

#include <QDir>
#include <shlobj.h>

namespace platform {

QString recoveryFolder(bool create) {
    wchar_t* base = nullptr;
    const HRESULT result = SHGetKnownFolderPath(
        FOLDERID_LocalAppData, create ? DWORD(KF_FLAG_CREATE) : DWORD(0), nullptr, &base);
    QString folder;
    if (SUCCEEDED(result) && base)
        folder =
            QDir::fromNativeSeparators(QString::fromWCharArray(base)) + QStringLiteral("/Mirelo");
    CoTaskMemFree(base);
    if (folder.isEmpty()) {
        qCWarning(lcWinSettings) << "the system names no local application data folder";
        return {};
    }
    if (create && !CreateDirectoryW(wide(folder).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        qCWarning(lcWinSettings).noquote() << reasonFor(folder, GetLastError());
        return {};
    }
    // A folder itself, not a link that could lead elsewhere.
    const DWORD attributes = GetFileAttributesW(wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return {};
    return folder;
}

} // namespace platform
