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

#include "WinFiles.h"

using namespace platform;
using namespace winfiles;

namespace {

// "見本だよ♪" and an INI line in code page 932, bytes that no other code page reads the same.
const QByteArray cp932Sample = QByteArray::fromHex("8CA996BB82BE82E6816F") +
                               "\r\n[Font]\r\nUserTag.0=<b>" +
                               QByteArray::fromHex("8CA996BB82BE82E6816F") + "</b>\r\n";

Text textOf(const QByteArray& bytes) {
    return [bytes](const Sink& sink) { return sink(bytes.constData(), bytes.size()); };
}

// The text given in pieces, as the INI writer hands it over.
Text piecesOf(const QByteArray& bytes, qsizetype piece) {
    return [bytes, piece](const Sink& sink) {
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            if (!sink(bytes.constData() + at, std::min(piece, bytes.size() - at)))
                return false;
        return true;
    };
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
    void identityOfAFile();
    void readingAFile();
    void reasonsInTheSystemsWords();

private:
    QString folder_;
    QTemporaryDir* dir_ = nullptr;
};

void TestFileSaveWin::init() {
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    folder_ = dir_->path();
}

void TestFileSaveWin::cleanup() {
    // Whatever a case left read-only or closed goes with the folder.
    for (const QString& name : namesIn(folder_))
        setReadOnly(folder_ + QLatin1Char('/') + name, false);
    const QString program = folder_ + QStringLiteral("/Program");
    if (exists(program))
        setFolderWritable(program, true);
    delete dir_;
    dir_ = nullptr;
}

void TestFileSaveWin::replaceLeavesOnlyTheFile_data() {
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("a new file") << false << QStringList() << QStringList{"Mirelo.ini"};
    QTest::newRow("over an old file") << true << QStringList() << QStringList{"Mirelo.ini"};
    QTest::newRow("a killed save's leftover goes")
        << true << QStringList{".Mirelo.ini.mirelo-save-a1B2c3"} << QStringList{"Mirelo.ini"};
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
    const FileInfo old = fileInfo(target);
    QString reason;
    bool refused = true;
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
    QVERIFY(SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_HIDDEN));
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
    QVERIFY(!info.writable);
    QString why;
    QVERIFY(!mayWrite(target, &why));
    QVERIFY2(why.startsWith(QDir::toNativeSeparators(target) + QStringLiteral(": ")),
             qPrintable(why));
    // Neither way of writing touches it, even where the system would let this user.
    QString reason;
    bool refused = false;
    QVERIFY(!replaceFile(target, textOf(cp932Sample), &info, &reason, &refused));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(target)), qPrintable(reason));
    reason.clear();
    QVERIFY(!writeInPlace(target, cp932Sample.size(), textOf(cp932Sample), &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(target)), qPrintable(reason));
    QCOMPARE(bytesOf(target), old);
    QCOMPARE(namesIn(folder_), QStringList{"Mirelo.ini"});
}

void TestFileSaveWin::inPlaceWhereTheFolderMayNotBeWritten() {
    const QString program = folder_ + QStringLiteral("/Program");
    QVERIFY(QDir().mkpath(program));
    const QString target = program + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, "[Font]\r\nUserTag.Count=0\r\n"));
    QVERIFY(setFolderWritable(program, false));
    if (canMakeFileIn(program))
        QSKIP("files can still be made in a folder without the right to (an administrator, or "
              "root under Wine): run as an ordinary user");
    QVERIFY(!mayWrite(program));
    QVERIFY(mayWrite(target));
    // The replacement cannot be made beside the file, and says so; the file is as it was.
    const FileInfo old = fileInfo(target);
    QString reason;
    bool refused = true;
    QVERIFY(!replaceFile(target, textOf(cp932Sample), &old, &reason, &refused));
    QVERIFY(!refused);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(bytesOf(target), QByteArray("[Font]\r\nUserTag.Count=0\r\n"));
    // So the text is kept whole in the recovery folder first, then written over the file.
    const QStringList folders = recoveryFolders(true);
    QCOMPARE(folders.size(), 1);
    const QString recovery = folders.constFirst();
    QVERIFY(!recovery.isEmpty());
    const QString copy = recovery + QStringLiteral("/Mirelo.ini.test.recovery");
    QVERIFY2(writePrivateFile(copy, textOf(cp932Sample), &reason), qPrintable(reason));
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
    QTest::newRow("same length") << QByteArray("abcdef") << QByteArray("ghijkl");
    QTest::newRow("empty") << cp932Sample << QByteArray();
    QTest::newRow("large") << QByteArray("x") << QByteArray(3 * 1024 * 1024 + 17, 'y');
}

void TestFileSaveWin::writeOverInPlace() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, fresh);
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, old));
    QString reason;
    QVERIFY2(platform::writeInPlace(target, fresh.size(), piecesOf(fresh, 4096), &reason),
             qPrintable(reason));
    QCOMPARE(bytesOf(target), fresh);
    QCOMPARE(fileInfo(target).size, qint64(fresh.size()));
}

void TestFileSaveWin::recoveryFolderIsLocalAppData() {
    QCOMPARE(recoveryFolders(true), QStringList{localAppData() + QStringLiteral("/Mirelo")});
    const QString folder = recoveryFolders(false).value(0);
    const DWORD attributes = GetFileAttributesW(wide(folder).c_str());
    QVERIFY(attributes != INVALID_FILE_ATTRIBUTES);
    QVERIFY(attributes & FILE_ATTRIBUTE_DIRECTORY);
    QCOMPARE(folder, localAppData() + QStringLiteral("/Mirelo"));
}

void TestFileSaveWin::privateFileWrittenWhole() {
    const QString path = folder_ + QStringLiteral("/Mirelo.ini.0123456789abcdef.recovery");
    QVERIFY(writeBytes(path + QStringLiteral(".Xy12Z9"), "a killed write's part"));
    QVERIFY(writeBytes(path + QStringLiteral(".other"), "kept"));
    QString reason;
    QVERIFY2(writePrivateFile(path, textOf("first"), &reason), qPrintable(reason));
    QVERIFY2(writePrivateFile(path, piecesOf(cp932Sample, 3), &reason), qPrintable(reason));
    QCOMPARE(bytesOf(path), cp932Sample);
    removeUnfinishedPrivateFiles(path);
    QCOMPARE(namesIn(folder_), (QStringList{"Mirelo.ini.0123456789abcdef.recovery",
                                            "Mirelo.ini.0123456789abcdef.recovery.other"}));
    QVERIFY(removeFile(path));
    QVERIFY(!removeFile(path));
}

void TestFileSaveWin::pathsInAnyScript_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("Japanese") << "設定フォルダ" << "見本.ini";
    QTest::newRow("half-width kana") << "ﾂｰﾙ" << "Mirelo.ini";
    QTest::newRow("beyond code page 932") << "Ünïcødé 한국어" << "Mirelo.ini";
    QTest::newRow("a character beyond 16 bits") << "emoji \U0001F600" << "Mirelo.ini";
}

void TestFileSaveWin::pathsInAnyScript() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const QString where = folder_ + QLatin1Char('/') + folder;
    QVERIFY(CreateDirectoryW(wide(where).c_str(), nullptr));
    const QString target = where + QLatin1Char('/') + name;
    QString reason;
    bool refused = false;
    QVERIFY2(replaceFile(target, textOf("first"), nullptr, &reason, &refused), qPrintable(reason));
    FileInfo info = fileInfo(target);
    QCOMPARE(info.kind, FileKind::Regular);
    QVERIFY2(replaceFile(target, textOf(cp932Sample), &info, &reason, &refused),
             qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Sample);
    QVERIFY2(platform::writeInPlace(target, 3, textOf("abc"), &reason), qPrintable(reason));
    QCOMPARE(bytesOf(target), QByteArray("abc"));
    QVERIFY(mayWrite(where));
    QCOMPARE(absolutePath(target).section(QLatin1Char('/'), -2), folder + QLatin1Char('/') + name);
    platform::ReadFile file(target);
    QVERIFY2(file.isOpen(), qPrintable(file.reason()));
    char buffer[8] = {};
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
    qInfo("the system's code page here: %u", GetACP());
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, "old"));
    QString reason;
    bool refused = false;
    const FileInfo old = fileInfo(target);
    const bool saved =
        inPlace ? platform::writeInPlace(target, cp932Sample.size(), textOf(cp932Sample), &reason)
                : replaceFile(target, textOf(cp932Sample), &old, &reason, &refused);
    QVERIFY2(saved, qPrintable(reason));
    QCOMPARE(bytesOf(target), cp932Sample);
    // And so through the reader.
    platform::ReadFile file(target);
    QByteArray back(cp932Sample.size(), '\0');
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
    QCOMPARE(fileInfo(folder_ + QStringLiteral("/no/such/folder/Mirelo.ini")).kind,
             FileKind::Missing);
    info = fileInfo(file + QStringLiteral("/Mirelo.ini"));
    QCOMPARE(info.kind, FileKind::NoFolder);
    QVERIFY(!info.reason.isEmpty());
    info = fileInfo(folder_);
    QCOMPARE(info.kind, FileKind::Other);
    QVERIFY2(info.reason.endsWith(QStringLiteral(": is a folder")), qPrintable(info.reason));
    info = fileInfo(QStringLiteral("NUL"));
    QVERIFY2(info.kind == FileKind::Other, qPrintable(info.reason));
    QVERIFY(mayWrite(folder_));
    QVERIFY(mayWrite(file));
    QString why;
    QVERIFY(!mayWrite(folder_ + QStringLiteral("/missing.ini"), &why));
    QVERIFY2(why.contains(QStringLiteral("missing.ini")), qPrintable(why));
    QCOMPARE(followLinks(file), file);
    QCOMPARE(absolutePath(file).section(QLatin1Char('/'), -1), QStringLiteral("Mirelo.ini"));
    QVERIFY(absolutePath(folder_ + QStringLiteral("/no/such/Mirelo.ini")).isEmpty());
}

void TestFileSaveWin::identityOfAFile() {
    const QString file = folder_ + QStringLiteral("/Mirelo.ini");
    const QString other = folder_ + QStringLiteral("/Other.ini");
    QVERIFY(writeBytes(file, "old"));
    QVERIFY(writeBytes(other, "old"));
    const QByteArray identity = fileInfo(file).identity;
    QVERIFY(identity.contains(':'));
    QVERIFY(fileInfo(other).identity != identity);
    // Written over in place, the file stays the one it was.
    QString reason;
    QVERIFY2(platform::writeInPlace(file, cp932Sample.size(), textOf(cp932Sample), &reason),
             qPrintable(reason));
    QCOMPARE(fileInfo(file).identity, identity);
    platform::ReadFile open(file);
    QCOMPARE(open.info().identity, identity);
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
    for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    QCOMPARE(all, cp932Sample);
    char two[2];
    QVERIFY(file.readAt(two, 2, 2));
    QCOMPARE(QByteArray(two, 2), cp932Sample.mid(2, 2));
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
    QVERIFY(folder.isOpen());
    QCOMPARE(folder.info().kind, FileKind::Other);
}

void TestFileSaveWin::reasonsInTheSystemsWords() {
    const QString path = folder_ + QStringLiteral("/Mirelo.ini");
    for (Problem problem :
         {Problem::NotAFile, Problem::TooLarge, Problem::AccessDenied, Problem::BadData}) {
        const QString text = describe(path, problem);
        QVERIFY2(text.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                 qPrintable(text));
        QVERIFY2(text.size() > path.size() + 2, qPrintable(text));
    }
    QVERIFY(describe(path, Problem::AccessDenied) != describe(path, Problem::TooLarge));
}

QTEST_GUILESS_MAIN(TestFileSaveWin)
#include "test_FileSaveWin.moc"
