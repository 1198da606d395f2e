// SPDX-License-Identifier: MIT
// The settings file's save on Windows, whole: the choice between the replacement in one step and
// the write in place with its recovery copy in %LOCALAPPDATA%\Mirelo, the refusal of a read-only
// file, and the bytes and paths as Windows users have them. Under Wine as root every folder may
// be written, so the case of a folder the user may not write is skipped there, with the reason.

#include <settings/file/Digest.h>
#include <settings/file/InPlace.h>
#include <settings/file/Save.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>

using namespace inifile;

namespace {

// "見本だよ♪" in an INI text, in code page 932.
const QByteArray sample = QByteArray::fromHex("8CA996BB82BE82E6816F");
const QByteArray cp932Text =
    "[Font]\r\nUserTag.Count=1\r\nUserTag.0=<font size=4 ><b>" + sample + "</b></font>\r\n";
const QByteArray oldText = "[Font]\r\nUserTag.Count=0\r\n";

Text textOf(const QByteArray& bytes) {
    return [bytes](const Sink& sink) { return sink(bytes.constData(), bytes.size()); };
}

Digest digestOfBytes(const QByteArray& bytes) {
    DigestBuilder digest;
    digest.add(bytes.constData(), bytes.size());
    return digest.value();
}

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

QByteArray bytesOf(const QString& path) {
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

bool writeBytes(const QString& path, const QByteArray& bytes) {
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

bool exists(const QString& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

QStringList namesIn(const QString& folder) {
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

QString localAppData() {
    wchar_t* base = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(base));
    CoTaskMemFree(base);
    return folder;
}

// Under Wine the Unix mode of a folder is what counts, and Wine keeps a folder's rights beside
// it without applying them: the mode is set by the system's own chmod. False where this is not
// Wine.
bool setUnixMode(const QString& path, const char* mode) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return false;
    char* name = unixName(wide(path).c_str());
    if (!name)
        return false;
    std::wstring command = L"/bin/chmod " + QString::fromLatin1(mode).toStdWString() + L" \"" +
                           QString::fromLocal8Bit(name).toStdWString() + L"\"";
    HeapFree(GetProcessHeap(), 0, name);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\chmod", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Gives the folder rights for this user alone: reading and listing, and writing too when asked.
bool setFolderWritable(const QString& folder, bool writable) {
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

bool canMakeFileIn(const QString& folder) {
    const QString probe = folder + QStringLiteral("/probe.tmp");
    HANDLE file = CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

class TestSettingsSaveWin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void savedWithNothingBesideIt_data();
    void savedWithNothingBesideIt();
    void readOnlyFileRefusedWithItsBytesKept();
    void unwritableFolderSavedInPlace();
    void recoveryCopyFinishesACutSave();
    void codePage932BytesWhateverTheSystemsCodePage();
    void whatIsReadAtAName();

private:
    QTemporaryDir* dir_ = nullptr;
    QString folder_;
};

void TestSettingsSaveWin::init() {
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    folder_ = dir_->path();
}

void TestSettingsSaveWin::cleanup() {
    for (const QString& name : namesIn(folder_))
        SetFileAttributesW(wide(folder_ + QLatin1Char('/') + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    const QString program = folder_ + QStringLiteral("/Program");
    if (exists(program) && !canMakeFileIn(program)) {
        setFolderWritable(program, true);
        // Under Wine the mode is set by another process: the folder goes once it is open again.
        QVERIFY(QTest::qWaitFor([&] { return canMakeFileIn(program); }, 3000));
    }
    delete dir_;
    dir_ = nullptr;
}

void TestSettingsSaveWin::savedWithNothingBesideIt_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("made") << "Program" << "Mirelo.ini" << false;
    QTest::newRow("replaced") << "Program" << "Mirelo.ini" << true;
    QTest::newRow("Japanese folder and name") << "プログラム" << "見本.ini" << true;
    QTest::newRow("Japanese, made") << "設定" << "見本.ini" << false;
}

void TestSettingsSaveWin::savedWithNothingBesideIt() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, oldFile);
    const QString where = folder_ + QLatin1Char('/') + folder;
    QVERIFY(CreateDirectoryW(wide(where).c_str(), nullptr));
    const QString target = where + QLatin1Char('/') + name;
    if (oldFile)
        QVERIFY(writeBytes(target, oldText));
    QString reason;
    const std::optional<Digest> saved = saveText(
        target, textOf(cp932Text), digestOfBytes(oldFile ? oldText : QByteArray()), &reason);
    QVERIFY2(saved, qPrintable(reason));
    QVERIFY(*saved == digestOfBytes(cp932Text));
    QCOMPARE(bytesOf(target), cp932Text);
    QCOMPARE(namesIn(where), QStringList{name});
    QVERIFY(!exists(recoveryCopyOf(target)));
}

void TestSettingsSaveWin::readOnlyFileRefusedWithItsBytesKept() {
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, oldText));
    QVERIFY(SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
    QString reason;
    QVERIFY(!saveText(target, textOf(cp932Text), digestOfBytes(oldText), &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(target)), qPrintable(reason));
    QCOMPARE(bytesOf(target), oldText);
    QCOMPARE(namesIn(folder_), QStringList{"Mirelo.ini"});
    QVERIFY(!exists(recoveryCopyOf(target)));
}

void TestSettingsSaveWin::unwritableFolderSavedInPlace() {
    const QString program = folder_ + QStringLiteral("/Program");
    QVERIFY(CreateDirectoryW(wide(program).c_str(), nullptr));
    const QString target = program + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, oldText));
    QVERIFY(setFolderWritable(program, false));
    // Under Wine the mode is set by another process, which may not have ended yet.
    if (!QTest::qWaitFor([&] { return !canMakeFileIn(program); }, 3000))
        QSKIP("files can still be made in a folder without the right to (an administrator, or "
              "root under Wine): run as an ordinary user");
    QString reason;
    const std::optional<Digest> saved =
        saveText(target, textOf(cp932Text), digestOfBytes(oldText), &reason);
    QVERIFY2(saved, qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Text);
    QCOMPARE(namesIn(program), QStringList{"Mirelo.ini"});
    // The recovery copy was kept in the private folder, and went once the file was whole.
    const QString copy = recoveryCopyOf(target);
    QVERIFY2(copy.startsWith(localAppData() + QStringLiteral("/Mirelo/")), qPrintable(copy));
    QVERIFY(!exists(copy));
}

void TestSettingsSaveWin::recoveryCopyFinishesACutSave() {
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, oldText));
    // The text comes whole for the recovery copy, and the write over the file stops halfway,
    // as a kill would stop it.
    int passes = 0;
    const Text cut = [&passes](const Sink& sink) {
        if (++passes == 1)
            return sink(cp932Text.constData(), cp932Text.size());
        sink(cp932Text.constData(), cp932Text.size() / 2);
        return false;
    };
    QString reason;
    QVERIFY(!rewriteInPlace(target, cut, digestOfBytes(oldText), &reason));
    QVERIFY(passes >= 2);
    QVERIFY(bytesOf(target) != cp932Text);
    const QString copy = recoveryCopyOf(target);
    QVERIFY2(copy.startsWith(localAppData() + QStringLiteral("/Mirelo/")), qPrintable(copy));
    QVERIFY2(exists(copy), "the copy stays for the next start");
    // The next start finishes the save from the copy, and the copy goes.
    finishInterruptedSave(target);
    QCOMPARE(bytesOf(target), cp932Text);
    QVERIFY(!exists(copy));
    QCOMPARE(namesIn(folder_), QStringList{"Mirelo.ini"});
}

void TestSettingsSaveWin::codePage932BytesWhateverTheSystemsCodePage() {
    qInfo("the system's code page here: %u", GetACP());
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QString reason;
    QVERIFY2(saveText(target, textOf(cp932Text), Digest(), &reason), qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Text);
    Opened opened = openForReading(target, 1 << 20);
    QCOMPARE(opened.found, Found::Regular);
    QByteArray back(opened.size, '\0');
    QVERIFY(opened.file.readAt(back.data(), back.size(), 0));
    QCOMPARE(back, cp932Text);
}

void TestSettingsSaveWin::whatIsReadAtAName() {
    QCOMPARE(openForReading(folder_ + QStringLiteral("/missing.ini"), 1024).found, Found::Missing);
    QCOMPARE(openForReading(folder_, 1024).found, Found::NotAFile);
    const QString big = folder_ + QStringLiteral("/big.ini");
    QVERIFY(writeBytes(big, QByteArray(2048, 'x')));
    QCOMPARE(openForReading(big, 1024).found, Found::TooLarge);
    QCOMPARE(openForReading(big, 4096).found, Found::Regular);
}

QTEST_GUILESS_MAIN(TestSettingsSaveWin)
#include "test_SettingsSaveWin.moc"
