// SPDX-License-Identifier: MIT
// The Windows file steps of a save: the replacement in one step, the write in place, the private
// files of the recovery folder, what stands at a name, and reading. Paths in any script go
// through the wide-character calls, and the bytes of a text arrive as they were given, whatever
// the system's code page. Under Wine as root every file may be written, so the case of a folder
// the user may not write is skipped there, with the reason.

#include <platform/FileSave.h>
#include <platform/PrivateFolders.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>

using namespace platform;

namespace {

// "見本だよ♪" and an INI line in code page 932, bytes that no other code page reads the same.
const QByteArray cp932Sample = QByteArray::fromHex("8CA996BB82BE82E6816F") +
                               "\r\n[Font]\r\nUserTag.0=<b>" +
                               QByteArray::fromHex("8CA996BB82BE82E6816F") + "</b>\r\n";

// Hands the whole text over in one call and passes on the sink's answer. An empty text still makes
// one call, with a length of zero, unlike piecesOf, which makes none.
Text textOf(const QByteArray& bytes) {
    return [bytes](const Sink& sink) { return sink(bytes.constData(), bytes.size()); };
}

// The text given in pieces, as the INI writer hands it over.
Text piecesOf(const QByteArray& bytes, qsizetype piece) {
    // piece must be at least 1. The 49 bytes of cp932Sample in pieces of 5 make nine full calls
    // and one of four bytes. A piece the sink refuses ends the text with false, and the rest is
    // not offered.
    return [bytes, piece](const Sink& sink) {
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            if (!sink(bytes.constData() + at, std::min(piece, bytes.size() - at)))
                return false;
        return true;
    };
}

// Qt's paths use forward slashes; the system's calls get backslashes and UTF-16, so no code page
// comes into play.
std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The file's bytes, read by the system's own calls.
QByteArray bytesOf(const QString& path) {
    // Other handles may only read while this one is open, so the open fails if the code under test
    // still holds the file open for writing. The marker returned then differs from the texts the
    // cases expect and shows up in the failed comparison.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArray("<no file>");
    QByteArray bytes;
    char buffer[4096];
    DWORD n = 0;
    // The leading :: picks the system's function, because the using directive above also brings in
    // a class named ReadFile. The loop ends at a read of zero bytes, which marks the end of the
    // file, and also at a failed read.
    while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

// CREATE_ALWAYS empties a file that is already there, so old contents never remain behind shorter
// new ones. A partial write counts as failure. The handle is closed on both outcomes, so that the
// code under test can open the file next.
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

// Hidden files and names with a leading dot are listed too, and a folder that cannot be searched
// gives an empty list. The sort makes the result comparable: names starting with a dot come before
// "Mirelo.ini".
QStringList namesIn(const QString& folder) {
    QStringList names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(folder + QStringLiteral("/*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered the first entry, so it must be handled before asking
    // for the next.
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    names.sort();
    return names;
}

// Clearing writes FILE_ATTRIBUTE_NORMAL, which drops other attributes such as hidden as well, not
// just the read-only one.
bool setReadOnly(const QString& path, bool readOnly) {
    return SetFileAttributesW(wide(path).c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

// Under Wine, the Unix mode of what is at path is set by the system's own chmod: Wine keeps a
// folder's rights beside it without applying them, and the mode is what counts there. False
// where this is not Wine.
bool setUnixMode(const QString& path, const char* mode) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // The function exists only in Wine's kernel32, so on Windows the lookup gives null and nothing
    // is changed.
    if (!unixName)
        return false;
    char* name = unixName(wide(path).c_str());
    if (!name)
        return false;
    // The path is quoted because a folder name may contain spaces. It is copied into the command
    // before the heap block that Wine handed out is freed.
    std::wstring command = L"/bin/chmod " + QString::fromLatin1(mode).toStdWString() + L" \"" +
                           QString::fromLocal8Bit(name).toStdWString() + L"\"";
    HeapFree(GetProcessHeap(), 0, name);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line it is given, so it gets the string's own
    // buffer and not a constant.
    if (!CreateProcessW(L"Z:\\bin\\chmod", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Waits at most 20 seconds and looks at neither the wait's result nor chmod's exit code. True
    // therefore means only that chmod was started, so callers poll with canMakeFileIn until the
    // change shows.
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
    // TokenUser returns a structure whose SID pointer leads into the same buffer, behind the
    // structure. The room must therefore cover the largest possible SID too.
    char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    // Closed before the result is looked at, so both ways out release the token.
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
    // With TRUSTEE_IS_SID this field carries a SID pointer and not a name. It points into buffer,
    // which must stay alive until the list has been built.
    access.Trustee.ptstrName =
        reinterpret_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    ACL* acl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring path = wide(folder);
    // The protected flag cuts off entries inherited from the parent folder. Without it an
    // inherited right to write would remain and the folder would not be closed.
    const DWORD result =
        SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    // SetEntriesInAclW allocates the list, and the caller has to release it with LocalFree.
    LocalFree(acl);
    // The answer is ignored on purpose: outside Wine it is false, and the access list set above is
    // what counts there.
    setUnixMode(folder, writable ? "u+w" : "a-w");
    return result == ERROR_SUCCESS;
}

// Whether a file can be made in folder, as the user running the test.
bool canMakeFileIn(const QString& folder) {
    const QString probe = folder + QStringLiteral("/probe.tmp");
    // CREATE_NEW never opens a file that is already there, and the delete-on-close flag removes
    // the probe with its handle. The probe therefore does not turn up in the listings the cases
    // compare.
    HANDLE file = CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

QString localAppData() {
    wchar_t* base = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(base));
    // The block must be released whether or not the lookup succeeded; a null pointer is accepted.
    CoTaskMemFree(base);
    return folder;
}

} // namespace

class TestFileSaveWin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void replaceLeavesOnlyTheFile_data();
    void replaceLeavesOnlyTheFile();
    void replaceKeepsTheOldFilesAttributes();
    void readOnlyFileIsNeverWritten();
    void inPlaceWhereTheFolderMayNotBeWritten();
    void writeOverInPlace_data();
    void writeOverInPlace();
    void recoveryFolderIsLocalAppData();
    void privateFileWrittenWhole();
    void pathsInAnyScript_data();
    void pathsInAnyScript();
    void codePage932BytesWhateverTheSystemsCodePage_data();
    void codePage932BytesWhateverTheSystemsCodePage();
    void whatStandsAtAName();
    void readingAFile();
    void reasonsInTheSystemsWords();

private:
    // The current case's folder with forward slashes, as Qt gives it. Texts that come from the
    // system have to be compared with its native form.
    QString folder_;
    // Owned by hand: made in init() and deleted in cleanup(), which Qt Test calls around each
    // function and data row.
    QTemporaryDir* dir_ = nullptr;
};

void TestFileSaveWin::init() {
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    folder_ = dir_->path();
}

// Windows does not delete a read-only file, so the attribute is cleared before the temporary
// folder is removed. Only the folder's direct entries are visited.
void TestFileSaveWin::cleanup() {
    // Whatever a case left read-only or closed goes with the folder.
    for (const QString& name : namesIn(folder_))
        setReadOnly(folder_ + QLatin1Char('/') + name, false);
    const QString program = folder_ + QStringLiteral("/Program");
    // Only one case makes this subfolder, so its existence is checked first; for the other cases
    // there is nothing to reopen.
    if (GetFileAttributesW(wide(program).c_str()) != INVALID_FILE_ATTRIBUTES &&
        !canMakeFileIn(program)) {
        setFolderWritable(program, true);
        // Under Wine the mode is set by another process: the folder goes once it is open again.
        QVERIFY(QTest::qWaitFor([&] { return canMakeFileIn(program); }, 3000));
    }
    // Deleting the object removes the folder with its contents, so this comes after the rights are
    // back.
    delete dir_;
    dir_ = nullptr;
}

void TestFileSaveWin::replaceLeavesOnlyTheFile_data() {
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("a new file") << false << QStringList() << QStringList{"Mirelo.ini"};
    QTest::newRow("over an old file") << true << QStringList() << QStringList{"Mirelo.ini"};
    // The ending "a1B2c3" has the six characters of a leftover's name. The old target exists as
    // well, so cleaning up and replacing happen in the same save.
    QTest::newRow("a killed save's leftover goes")
        << true << QStringList{".Mirelo.ini.mirelo-save-a1B2c3"} << QStringList{"Mirelo.ini"};
    // Three near misses: five characters, another file's name, and seven characters. The expected
    // list is in the sorted order that namesIn returns.
    QTest::newRow("names that are no leftovers stay")
        << true
        << QStringList{".Mirelo.ini.mirelo-save-a1B2c", ".Other.ini.mirelo-save-a1B2c3",
                       ".Mirelo.ini.mirelo-save-a1B2c3d"}
        << QStringList{".Mirelo.ini.mirelo-save-a1B2c", ".Mirelo.ini.mirelo-save-a1B2c3d",
                       ".Other.ini.mirelo-save-a1B2c3", "Mirelo.ini"};
}

void TestFileSaveWin::replaceLeavesOnlyTheFile() {
    QFETCH(bool, oldFile);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    if (oldFile)
        QVERIFY(writeBytes(target, "[Font]\r\nold=1\r\n"));
    for (const QString& name : before)
        QVERIFY(writeBytes(folder_ + QLatin1Char('/') + name, "x"));
    // Asked in each row, but handed on only when there was an old file; a new file is announced by
    // a null pointer.
    const FileInfo old = fileInfo(target);
    QString reason;
    bool refused = true;
    // Pieces of seven bytes split the fourth two-byte character of the sample between two calls
    // (82 and E6). The pieces must be joined as bytes and never decoded one by one.
    QVERIFY2(
        replaceFile(target, piecesOf(cp932Sample, 7), oldFile ? &old : nullptr, &reason, &refused),
        qPrintable(reason));
    QVERIFY(!refused);
    QCOMPARE(bytesOf(target), cp932Sample);
    QCOMPARE(namesIn(folder_), after);
}

void TestFileSaveWin::replaceKeepsTheOldFilesAttributes() {
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, "old"));
    // Hidden is an attribute a newly made file would not have, so finding it afterwards shows that
    // it was carried over.
    QVERIFY(SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Taken after the attribute is set, because this record of the old file is what replaceFile is
    // given.
    const FileInfo old = fileInfo(target);
    QString reason;
    bool refused = false;
    QVERIFY2(replaceFile(target, textOf("new"), &old, &reason, &refused), qPrintable(reason));
    QCOMPARE(bytesOf(target), QByteArray("new"));
    QVERIFY(GetFileAttributesW(wide(target).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

void TestFileSaveWin::readOnlyFileIsNeverWritten() {
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    const QByteArray old = "[Font]\r\nUserTag.Count=0\r\n";
    QVERIFY(writeBytes(target, old));
    QVERIFY(setReadOnly(target, true));
    const FileInfo info = fileInfo(target);
    QCOMPARE(info.kind, FileKind::Regular);
    // The read-only attribute alone makes the file not writable here; its access rights were left
    // as they are.
    QVERIFY(!info.writable);
    QVERIFY(!mayWrite(target));
    // Neither way of writing touches it, even where the system would let this user.
    QString reason;
    bool refused = false;
    QVERIFY(!replaceFile(target, textOf(cp932Sample), &info, &reason, &refused));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(target)), qPrintable(reason));
    // Emptied so that the path found below must come from writeInPlace and not from the failed
    // replacement before it.
    reason.clear();
    QVERIFY(!writeInPlace(target, cp932Sample.size(), textOf(cp932Sample), &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(target)), qPrintable(reason));
    QCOMPARE(bytesOf(target), old);
    // The refused replacement must not leave a temporary file beside the target either.
    QCOMPARE(namesIn(folder_), QStringList{"Mirelo.ini"});
}

void TestFileSaveWin::inPlaceWhereTheFolderMayNotBeWritten() {
    const QString program = folder_ + QStringLiteral("/Program");
    QVERIFY(QDir().mkpath(program));
    const QString target = program + QStringLiteral("/Mirelo.ini");
    // The target is made while the folder is still open; once it is closed no file could be added.
    QVERIFY(writeBytes(target, "[Font]\r\nUserTag.Count=0\r\n"));
    QVERIFY(setFolderWritable(program, false));
    // Under Wine the mode is set by another process, which may not have ended yet.
    if (!QTest::qWaitFor([&] { return !canMakeFileIn(program); }, 3000))
        QSKIP("files can still be made in a folder without the right to (an administrator, or "
              "root under Wine): run as an ordinary user");
    // The two answers must differ: a new file cannot be made in the folder, yet the existing one
    // can be written. A replacement needs the first right, a write in place only the second.
    QVERIFY(!mayWrite(program));
    QVERIFY(mayWrite(target));
    // The replacement cannot be made beside the file, and says so; the file is as it was.
    const FileInfo old = fileInfo(target);
    QString reason;
    // Starts as true; the failure must come back as false with a reason, as an attempt that did
    // not work and not as a refusal.
    bool refused = true;
    QVERIFY(!replaceFile(target, textOf(cp932Sample), &old, &reason, &refused));
    QVERIFY(!refused);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(bytesOf(target), QByteArray("[Font]\r\nUserTag.Count=0\r\n"));
    // So the text is kept whole in the recovery folder first, then written over the file.
    const QString recovery = recoveryFolder(true);
    QVERIFY(!recovery.isEmpty());
    // This copy lies in the user's real recovery folder, outside the temporary one. cleanup() does
    // not reach it, so the case removes it itself further down.
    const QString copy = recovery + QStringLiteral("/Mirelo.ini.test.recovery");
    QVERIFY2(writePrivateFile(copy, textOf(cp932Sample), &reason), qPrintable(reason));
    // Pieces of five bytes split the third two-byte character (82 and BE), this time on the way to
    // a write in place.
    QVERIFY2(writeInPlace(target, cp932Sample.size(), piecesOf(cp932Sample, 5), &reason),
             qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Sample);
    QCOMPARE(bytesOf(copy), cp932Sample);
    QVERIFY(removeFile(copy));
    QCOMPARE(namesIn(program), QStringList{"Mirelo.ini"});
}

void TestFileSaveWin::writeOverInPlace_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("fresh");
    QTest::newRow("longer") << QByteArray("[a]\r\n") << cp932Sample;
    QTest::newRow("shorter: cut after the text") << cp932Sample << QByteArray("[a]\r\n");
    // The length neither grows nor shrinks, so only the contents can show whether anything was
    // written.
    QTest::newRow("same length") << QByteArray("abcdef") << QByteArray("ghijkl");
    QTest::newRow("empty") << cp932Sample << QByteArray();
    // 3145745 bytes, handed over as 768 pieces of 4096 and a last one of 17, so the text is
    // neither small nor an even number of pieces.
    QTest::newRow("large") << QByteArray("x") << QByteArray(3 * 1024 * 1024 + 17, 'y');
}

void TestFileSaveWin::writeOverInPlace() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fresh);
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, old));
    QString reason;
    // The final length is given before the text runs, and piecesOf delivers exactly that many
    // bytes.
    QVERIFY2(platform::writeInPlace(target, fresh.size(), piecesOf(fresh, 4096), &reason),
             qPrintable(reason));
    QCOMPARE(bytesOf(target), fresh);
    QCOMPARE(fileInfo(target).size, qint64(fresh.size()));
}

void TestFileSaveWin::recoveryFolderIsLocalAppData() {
    const QString folder = recoveryFolder(true);
    // The expected path is looked up through the system's known folder, independently of the code
    // under test.
    QCOMPARE(folder, localAppData() + QStringLiteral("/Mirelo"));
    const DWORD attributes = GetFileAttributesW(wide(folder).c_str());
    QVERIFY(attributes != INVALID_FILE_ATTRIBUTES);
    QVERIFY(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // The folder exists by now, so asking without permission to create must find the same one.
    QCOMPARE(recoveryFolder(false), folder);
}

void TestFileSaveWin::privateFileWrittenWhole() {
    const QString path = folder_ + QStringLiteral("/Mirelo.ini.0123456789abcdef.recovery");
    // A dot and six characters after the copy's name mark an unfinished write. The ending "other"
    // has five characters, so the second file must survive.
    QVERIFY(writeBytes(path + QStringLiteral(".Xy12Z9"), "a killed write's part"));
    QVERIFY(writeBytes(path + QStringLiteral(".other"), "kept"));
    QString reason;
    QVERIFY2(writePrivateFile(path, textOf("first"), &reason), qPrintable(reason));
    // Written over the copy from the line before, so replacing an existing private file is covered
    // along with creating one.
    QVERIFY2(writePrivateFile(path, piecesOf(cp932Sample, 3), &reason), qPrintable(reason));
    QCOMPARE(bytesOf(path), cp932Sample);
    // Clears the unfinished part but leaves the finished copy at path itself, as the listing below
    // shows.
    removeUnfinishedPrivateFiles(path);
    QCOMPARE(namesIn(folder_), (QStringList{"Mirelo.ini.0123456789abcdef.recovery",
                                            "Mirelo.ini.0123456789abcdef.recovery.other"}));
    QVERIFY(removeFile(path));
    QVERIFY(!removeFile(path));
}

void TestFileSaveWin::pathsInAnyScript_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // The only row in which the file's name, and not just the folder's, goes beyond ASCII.
    QTest::newRow("Japanese") << "設定フォルダ" << "見本.ini";
    QTest::newRow("half-width kana") << "ﾂｰﾙ" << "Mirelo.ini";
    // Code page 932 has no Hangul, so a path converted through it on the way would lose characters
    // and miss the folder.
    QTest::newRow("beyond code page 932") << "Ünïcødé 한국어" << "Mirelo.ini";
    // U+1F600 takes two UTF-16 units, which have to stay together on every conversion.
    QTest::newRow("a character beyond 16 bits") << "emoji \U0001F600" << "Mirelo.ini";
}

void TestFileSaveWin::pathsInAnyScript() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const QString where = folder_ + QLatin1Char('/') + folder;
    // Made by the system's wide call, so the folder's name does not depend on the code under test.
    QVERIFY(CreateDirectoryW(wide(where).c_str(), nullptr));
    const QString target = where + QLatin1Char('/') + name;
    QString reason;
    bool refused = false;
    QVERIFY2(replaceFile(target, textOf("first"), nullptr, &reason, &refused), qPrintable(reason));
    // Refreshed after the first save, so the second one goes over an existing file and takes the
    // path through the old file's record.
    FileInfo info = fileInfo(target);
    QCOMPARE(info.kind, FileKind::Regular);
    QVERIFY2(replaceFile(target, textOf(cp932Sample), &info, &reason, &refused),
             qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Sample);
    // Three bytes go over the 49 of the sample, so the file is cut as well as written under this
    // name.
    QVERIFY2(platform::writeInPlace(target, 3, textOf("abc"), &reason), qPrintable(reason));
    QCOMPARE(bytesOf(target), QByteArray("abc"));
    QVERIFY(mayWrite(where));
    // Only the last two parts are compared, because the way to the temporary folder may come back
    // spelled differently from folder_.
    QCOMPARE(absolutePath(target).section(QLatin1Char('/'), -2), folder + QLatin1Char('/') + name);
    platform::ReadFile file(target);
    QVERIFY2(file.isOpen(), qPrintable(file.reason()));
    char buffer[8] = {};
    // Eight bytes are asked for and three exist: read() returns what there is, unlike readAt(),
    // which fails when it cannot fill the request.
    QCOMPARE(file.read(buffer, sizeof buffer), qint64(3));
    QCOMPARE(QByteArray(buffer, 3), QByteArray("abc"));
    QCOMPARE(namesIn(where), QStringList{name});
}

void TestFileSaveWin::codePage932BytesWhateverTheSystemsCodePage_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced") << false;
    QTest::newRow("in place") << true;
}

void TestFileSaveWin::codePage932BytesWhateverTheSystemsCodePage() {
    QFETCH(bool, inPlace);
    // Puts the code page into the log, so a failure can be matched to the system it happened on.
    qInfo("the system's code page here: %u", GetACP());
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, "old"));
    QString reason;
    bool refused = false;
    const FileInfo old = fileInfo(target);
    // Both ways of saving get the same bytes and must leave the same file; only the replacement
    // needs the old file's record.
    const bool saved =
        inPlace ? platform::writeInPlace(target, cp932Sample.size(), textOf(cp932Sample), &reason)
                : replaceFile(target, textOf(cp932Sample), &old, &reason, &refused);
    QVERIFY2(saved, qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Sample);
    // And so through the reader.
    platform::ReadFile file(target);
    QByteArray back(cp932Sample.size(), '\0');
    // One call for the whole length from offset 0; it succeeds only if all the bytes are there.
    QVERIFY(file.readAt(back.data(), back.size(), 0));
    QCOMPARE(back, cp932Sample);
}

void TestFileSaveWin::whatStandsAtAName() {
    const QString file = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(file, "12345"));
    FileInfo info = fileInfo(file);
    QCOMPARE(info.kind, FileKind::Regular);
    QCOMPARE(info.size, qint64(5));
    QVERIFY(info.writable);
    QVERIFY(info.ownedByUser);
    QCOMPARE(fileInfo(folder_ + QStringLiteral("/missing.ini")).kind, FileKind::Missing);
    // A folder missing on the way still counts as Missing. NoFolder is for a regular file standing
    // where a folder is needed, as in the next check.
    QCOMPARE(fileInfo(folder_ + QStringLiteral("/no/such/folder/Mirelo.ini")).kind,
             FileKind::Missing);
    info = fileInfo(file + QStringLiteral("/Mirelo.ini"));
    QCOMPARE(info.kind, FileKind::NoFolder);
    QVERIFY(!info.reason.isEmpty());
    QCOMPARE(fileInfo(folder_).kind, FileKind::Other);
    // NUL names a device, not a file on disk, and must not be taken for one that can be saved to.
    info = fileInfo(QStringLiteral("NUL"));
    QVERIFY2(info.kind == FileKind::Other, qPrintable(info.reason));
    QVERIFY(mayWrite(folder_));
    QVERIFY(mayWrite(file));
    // The question is about what exists: for a file yet to be made, it is the folder that has to
    // be asked.
    QVERIFY(!mayWrite(folder_ + QStringLiteral("/missing.ini")));
    QCOMPARE(followLinks(file), file);
    QCOMPARE(absolutePath(file).section(QLatin1Char('/'), -1), QStringLiteral("Mirelo.ini"));
    // The folder has to exist for a path to be resolved; otherwise the result is empty.
    QVERIFY(absolutePath(folder_ + QStringLiteral("/no/such/Mirelo.ini")).isEmpty());
}

void TestFileSaveWin::readingAFile() {
    const QString path = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(path, cp932Sample));
    platform::ReadFile file(path);
    QVERIFY2(file.isOpen(), qPrintable(file.reason()));
    QCOMPARE(file.info().kind, FileKind::Regular);
    QCOMPARE(file.info().size, qint64(cp932Sample.size()));
    QByteArray all;
    char buffer[7];
    // The sample is exactly seven buffers of seven bytes, so the loop ends on a read that returns
    // 0 and not on a short one.
    for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    QCOMPARE(all, cp932Sample);
    char two[2];
    // The loop above has reached the end of the file, yet offset 2 can still be read: readAt()
    // does not depend on where read() stands. The two bytes are 96 and BB.
    QVERIFY(file.readAt(two, 2, 2));
    QCOMPARE(QByteArray(two, 2), cp932Sample.mid(2, 2));
    // Offset 48 leaves a single byte where two are asked for, and a partial result counts as
    // failure.
    QVERIFY(!file.readAt(two, 2, cp932Sample.size() - 1));
    // Moved, the open file goes with it.
    platform::ReadFile moved(std::move(file));
    QVERIFY(moved.isOpen());
    QVERIFY(!file.isOpen());
    moved.close();
    QVERIFY(!moved.isOpen());

    platform::ReadFile missing(folder_ + QStringLiteral("/missing.ini"));
    QVERIFY(!missing.isOpen());
    QCOMPARE(missing.info().kind, FileKind::Missing);
    QVERIFY(missing.reason().contains(QStringLiteral("missing.ini")));
    platform::ReadFile folder(folder_);
    // Opening a folder succeeds, so a caller must check info().kind before reading and not rely on
    // isOpen().
    QVERIFY(folder.isOpen());
    QCOMPARE(folder.info().kind, FileKind::Other);
}

void TestFileSaveWin::reasonsInTheSystemsWords() {
    // The file is never created; describe() is given only the name and the kind of problem.
    const QString path = folder_ + QStringLiteral("/Mirelo.ini");
    for (Problem problem :
         {Problem::NotAFile, Problem::TooLarge, Problem::AccessDenied, Problem::BadData}) {
        const QString text = describe(path, problem);
        QVERIFY2(text.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                 qPrintable(text));
        // The system's words depend on its language, so the case only asks that some follow. The 2
        // stands for the colon and the space, and native separators do not change the path's
        // length.
        QVERIFY2(text.size() > path.size() + 2, qPrintable(text));
    }
    // The path is the same in both, so the difference must lie in the words: the two problems are
    // not given one common text.
    QVERIFY(describe(path, Problem::AccessDenied) != describe(path, Problem::TooLarge));
}

QTEST_GUILESS_MAIN(TestFileSaveWin)
#include "test_FileSaveWin.moc"
