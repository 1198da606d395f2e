// SPDX-License-Identifier: MIT
// The recovery folder on Windows, %LOCALAPPDATA%\Mirelo, and the settings' folder for a copy that
// keeps them with the user, %APPDATA%\Mirelo. The user's profile folders are closed to
// other users by the rights they inherit, and the local one does not travel with a roaming
// profile, as a copy bound to one machine's file should not.
#include <platform/PrivateFolders.h>

#include "ErrorText.h"
#include "Log.h"
#include "WinPath.h"

#include <QDir>
#include <QStringList>
#include <shlobj.h>

namespace platform {

using namespace win;

namespace {

// The program's folder in one of the user's known folders; empty when the system names none.
QString knownFolder(REFKNOWNFOLDERID id, bool create) {
    wchar_t* base = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(id, create ? DWORD(KF_FLAG_CREATE) : DWORD(0), nullptr, &base);
    QString folder;
    if (SUCCEEDED(result) && base)
        folder =
            QDir::fromNativeSeparators(QString::fromWCharArray(base)) + QStringLiteral("/Mirelo");
    CoTaskMemFree(base);
    return folder;
}

QString localFolder(bool create) {
    const QString folder = knownFolder(FOLDERID_LocalAppData, create);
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

} // namespace

// Windows has the one: a session's temporary folder gives a copy no more than the profile does.
QStringList recoveryFolders(bool create) {
    const QString folder = localFolder(create);
    return folder.isEmpty() ? QStringList() : QStringList{folder};
}

QString userSettingsFolder() {
    const QString folder = knownFolder(FOLDERID_RoamingAppData, false);
    if (folder.isEmpty())
        qCWarning(lcWinSettings) << "the system names no application data folder";
    return folder;
}

} // namespace platform
