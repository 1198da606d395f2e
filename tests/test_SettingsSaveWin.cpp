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

#include "WinFiles.h"

using namespace settings::file;
using namespace winfiles;

namespace {

// "見本だよ♪" in an INI text, in code page 932.
const QByteArray sample = QByteArray::fromHex("8CA996BB82BE82E6816F");
// The ten sample bytes go in raw between ASCII parts, 75 bytes in all. They are not valid UTF-8,
// so a conversion on the way to the disk would show as changed bytes.
const QByteArray cp932Text =
    "[Font]\r\nUserTag.Count=1\r\nUserTag.0=<font size=4 ><b>" + sample + "</b></font>\r\n";
// 25 bytes, shorter than the new text, so a write over it also has to make the file longer.
const QByteArray oldText = "[Font]\r\nUserTag.Count=0\r\n";

// A Text is called with a sink and passes on the sink's answer. The bytes are captured by value,
// so the result can be called again for a second pass and does not depend on the argument's
// lifetime.
Text textOf(const QByteArray& bytes) {
    return [bytes](const Sink& sink) { return sink(bytes.constData(), bytes.size()); };
}

// Gives the digest a save expects to find in the old file, and the one it should return for the
// new text.
Digest digestOfBytes(const QByteArray& bytes) {
    DigestBuilder digest;
    digest.add(bytes.constData(), bytes.size());
    return digest.value();
}

} // namespace

// Each test builds a file or folder under folder_, calls the save or read functions on it, then
// checks three things where they apply: the bytes at the target, the names left in its folder, and
// whether a recovery copy remains. The recovery copy lives outside folder_, so a look at the
// folder alone would miss it.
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
    // The path of dir_, without a closing slash; the tests add "/" and a name.
    QString folder_;
};

void TestSettingsSaveWin::init() {
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    folder_ = dir_->path();
}

void TestSettingsSaveWin::cleanup() {
    // A read-only attribute would keep Windows from deleting the file, so it is cleared before the
    // temporary folder goes. This also covers a test that failed halfway.
    for (const QString& name : namesIn(folder_))
        SetFileAttributesW(wide(folder_ + QLatin1Char('/') + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    const QString program = folder_ + QStringLiteral("/Program");
    // Present just for the tests that made it. The right to write is given back before dir_ is
    // deleted, as the files inside could otherwise stay behind.
    if (exists(program))
        setFolderWritable(program, true);
    delete dir_;
    dir_ = nullptr;
}

// Covers a new file and a replaced one, under ASCII and Japanese names. The Japanese rows hold
// even where the system's code page lacks those characters, as long as paths stay in wide form
// throughout.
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
    // The third argument is the digest of what the caller believes is on disk; with no old file it
    // is the digest of zero bytes.
    const std::optional<Digest> saved = saveText(
        target, textOf(cp932Text), digestOfBytes(oldFile ? oldText : QByteArray()), &reason);
    QVERIFY2(saved, qPrintable(reason));
    QVERIFY(*saved == digestOfBytes(cp932Text));
    QCOMPARE(bytesOf(target), cp932Text);
    // The name must stand alone: a temporary file left over from the replacement would appear here
    // as a second entry.
    QCOMPARE(namesIn(where), QStringList{name});
    QVERIFY(!exists(recoveryCopyOf(target)));
}

void TestSettingsSaveWin::readOnlyFileRefusedWithItsBytesKept() {
    const QString target = folder_ + QStringLiteral("/Mirelo.ini");
    QVERIFY(writeBytes(target, oldText));
    QVERIFY(SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
    QString reason;
    // The digest matches the old bytes, so the refusal comes from the attribute and not from a
    // file changed in the meantime.
    QVERIFY(!saveText(target, textOf(cp932Text), digestOfBytes(oldText), &reason));
    // The message must name the file with backslashes, the form Windows users know.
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
    // Tried after the right has been taken away, because an account with wider rights can still
    // create files and the save would then not have to go in place. The skip leaves the function,
    // and cleanup restores the folder.
    if (canMakeFileIn(program))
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
    // Counts its calls. The first pass hands over all 75 bytes and returns the sink's answer;
    // later passes hand over 75 / 2 = 37 bytes, ending in "UserTag.0=<f", and report failure.
    const Text cut = [&passes](const Sink& sink) {
        if (++passes == 1)
            return sink(cp932Text.constData(), cp932Text.size());
        sink(cp932Text.constData(), cp932Text.size() / 2);
        return false;
    };
    QString reason;
    QVERIFY(!rewriteInPlace(target, cut, digestOfBytes(oldText), &reason));
    // Two passes or more show that the failure came after the whole text had been given once, so
    // the copy checked below can be complete.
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
    // The limit is 1 << 20 = 1048576 bytes, far above the 75 in the file.
    Opened opened = openForReading(target, 1 << 20);
    QCOMPARE(opened.found, Found::Regular);
    // The buffer takes the size reported on opening, and the read starts at offset 0, so the
    // comparison covers the whole file.
    QByteArray back(opened.size, '\0');
    QVERIFY(opened.file.readAt(back.data(), back.size(), 0));
    QCOMPARE(back, cp932Text);
}

void TestSettingsSaveWin::whatIsReadAtAName() {
    QCOMPARE(openForReading(folder_ + QStringLiteral("/missing.ini"), 1024).found, Found::Missing);
    QCOMPARE(openForReading(folder_, 1024).found, Found::NotAFile);
    const QString big = folder_ + QStringLiteral("/big.ini");
    QVERIFY(writeBytes(big, QByteArray(2048, 'x')));
    // The same 2048-byte file is refused under a limit of 1024 and accepted under 4096, so the
    // answer follows the limit passed in.
    QCOMPARE(openForReading(big, 1024).found, Found::TooLarge);
    QCOMPARE(openForReading(big, 4096).found, Found::Regular);
}

QTEST_GUILESS_MAIN(TestSettingsSaveWin)
#include "test_SettingsSaveWin.moc"
