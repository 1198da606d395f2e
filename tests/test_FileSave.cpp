// SPDX-License-Identifier: MIT
// The system's steps of a save on POSIX systems, each alone: what stands at a name, reading it,
// replacing it, writing over it in place, and a private file written whole or not at all.
#include "Fixtures.h"
#include <platform/FileSave.h>
#include <platform/PrivateFolders.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fixtures::readFile;
using fixtures::writeFile;
using platform::FileKind;

namespace {

// A text of the given bytes, handed over in pieces of at most three bytes.
platform::Text textOf(const QByteArray& bytes) {
    // The bytes are captured by value, so the text does not depend on the caller's array. It stops
    // with false as soon as the sink refuses a piece. "the new text" makes four calls of three
    // bytes; an empty text makes no call and still returns true, so a writer must cope with a sink
    // that is never called.
    return [bytes](const platform::Sink& sink) {
        for (qsizetype at = 0; at < bytes.size(); at += 3)
            if (!sink(bytes.constData() + at, std::min<qsizetype>(3, bytes.size() - at)))
                return false;
        return true;
    };
}

// A text that breaks off after its first piece, as a failed conversion does.
platform::Text brokenText(const QByteArray& head) {
    // The sink's answer is ignored because the text reports failure either way. What matters is
    // the order: the writer already holds the head when it learns that the rest will not come.
    return [head](const platform::Sink& sink) {
        sink(head.constData(), head.size());
        return false;
    };
}

// Uses lstat, so a link would give its own mode and not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type. If the call fails, st stays zeroed
// and the result is 0.
mode_t modeOf(const QString& path) {
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Hidden brings in names that start with a dot, such as a save's temporary files, and System
// brings in FIFOs and dangling links. Without them the checks for leftovers would pass while
// something was still there. QDir sorts by name by default, which the expected lists rely on.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

class TestFileSave : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row. Resetting the
    // pointer deletes the previous QTemporaryDir and its folder with it, so a case can list the
    // folder and expect only its own files.
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
    }

    void whatStandsAtAName_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind");
        QTest::newRow("nothing") << "nothing" << int(FileKind::Missing);
        QTest::newRow("a regular file") << "file" << int(FileKind::Regular);
        QTest::newRow("a folder") << "folder" << int(FileKind::Other);
        QTest::newRow("a FIFO") << "fifo" << int(FileKind::Other);
        QTest::newRow("a link to a file") << "link" << int(FileKind::Regular);
        QTest::newRow("a link to nothing") << "dangling" << int(FileKind::Missing);
        // This row asks for a name below a regular file, which is told apart from a name that is
        // merely absent. The dangling link above counts as absent, because the link is followed
        // and its target is not there.
        QTest::newRow("a file on the way") << "through" << int(FileKind::NoFolder);
    }
    void whatStandsAtAName() {
        QFETCH(QString, what);
        QFETCH(int, kind);
        const QString file = dir_->filePath("file");
        // Everything is made for each row, and the row only picks which name to ask about. "none"
        // is never created, which leaves the second link pointing at nothing.
        QVERIFY(writeFile(file, "abc"));
        QVERIFY(QDir(dir_->path()).mkdir("folder"));
        QCOMPARE(::mkfifo(QFile::encodeName(dir_->filePath("fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(file, dir_->filePath("link")));
        QVERIFY(QFile::link(dir_->filePath("none"), dir_->filePath("dangling")));
        const QString path = what == "through" ? file + "/inside" : dir_->filePath(what);
        const platform::FileInfo info = platform::fileInfo(path);
        QCOMPARE(int(info.kind), kind);
        // The row with the link comes through here too. Its expected size of 3 is the target's,
        // since a link's own size would be the length of the path it holds.
        if (kind == int(FileKind::Regular)) {
            QCOMPARE(info.size, qint64(3));
            QVERIFY(info.ownedByUser);
        }
        // A name that cannot be looked at says why, with the path.
        if (kind == int(FileKind::Missing) || kind == int(FileKind::NoFolder))
            QVERIFY2(info.reason.startsWith(path + ": "), qPrintable(info.reason));
    }

    // A file with no write right for anyone is told apart, and its mode is what a replacement
    // keeps.
    void writeRightsAndKeptMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("writable");
        QTest::newRow("0644") << 0644 << true;
        QTest::newRow("0600") << 0600 << true;
        QTest::newRow("0444 (read-only on purpose)") << 0444 << false;
        QTest::newRow("0400") << 0400 << false;
        // Writable but not readable: the kind and mode must be found without opening the file for
        // reading.
        QTest::newRow("0200") << 0200 << true;
    }
    void writeRightsAndKeptMode() {
        QFETCH(int, mode);
        QFETCH(bool, writable);
        const QString file = dir_->filePath("file");
        QVERIFY(writeFile(file, "abc"));
        // An explicit chmod is not cut by the umask, so the file has exactly the row's mode.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        const platform::FileInfo info = platform::fileInfo(file);
        // No row is skipped for root. 0444 and 0400 must count as not writable even for a user
        // whom the system would let write, so the answer has to rest on the mode bits and not on
        // an access check.
        QCOMPARE(info.writable, writable);
        QCOMPARE(int(info.keptMode), mode);
    }

    // The check is made with the rights the save will be made with, the effective user's: a
    // program whose real user may write a file but whose effective user may not does not try.
    void mayWriteWithTheEffectiveRights_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("mayWrite");
        // The file belongs to root and the child asks as another user outside root's group, so
        // only the last digit of the mode counts: 4 gives reading alone, while the 6 of the next
        // row adds writing.
        QTest::newRow("a file of the real user's") << "file" << 0644 << false;
        QTest::newRow("a file open to all") << "file" << 0666 << true;
        QTest::newRow("a folder of the real user's") << "folder" << 0755 << false;
        QTest::newRow("a folder open to all") << "folder" << 0777 << true;
        // The last digit 6 gives reading and writing but not search. Without search no name inside
        // can be reached or made, so the write bit alone must not yield true.
        QTest::newRow("a folder all may write but not enter") << "folder" << 0776 << false;
    }
    void mayWriteWithTheEffectiveRights() {
        QFETCH(QString, what);
        QFETCH(int, mode);
        QFETCH(bool, mayWrite);
        if (::geteuid() != 0)
            QSKIP("needs root, to take another effective user");
        const QString path = dir_->filePath(what);
        if (what == "folder")
            QVERIFY(QDir(dir_->path()).mkdir(what));
        else
            QVERIFY(writeFile(path, "abc"));
        // Set after creation, because the umask would otherwise take bits from 0666 and 0777.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        // The temporary folder is closed to others; the one in it must be reached.
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
        QCOMPARE(platform::mayWrite(path), true); // root may
        // The change of user happens in a child process, so the test itself stays root for the
        // remaining rows and can still remove the folder.
        const pid_t child = ::fork();
        // The order matters: groups and group id go first, because once the effective user is no
        // longer root the process may not change them. Supplementary groups left in place could
        // grant rights the row does not expect. _exit ends the child without running the test
        // program's exit handlers or flushing output buffers copied from the parent.
        if (child == 0) {
            // nobody and nogroup, the real user staying root
            if (::setgroups(0, nullptr) != 0 || ::setegid(65534) != 0 || ::seteuid(65534) != 0)
                ::_exit(2);
            ::_exit(platform::mayWrite(path) ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit status to compare, so that is ruled out first.
        QVERIFY(WIFEXITED(status));
        // Status 2, a failed change of user, matches neither expected value, so it fails the row
        // and cannot pass for an answer.
        QCOMPARE(WEXITSTATUS(status), mayWrite ? 1 : 0);
    }

    void linksAreFollowedToTheirEnd() {
        const QString target = dir_->filePath("target");
        QVERIFY(QDir(dir_->path()).mkdir("sub"));
        // sub/one -> ../two -> target (relative links, each from its own folder)
        QVERIFY(QFile::link("target", dir_->filePath("two")));
        QCOMPARE(::symlink("../two", QFile::encodeName(dir_->filePath("sub/one")).constData()), 0);
        // The expected path keeps "sub/..": each link's text is appended to the folder of the link
        // that holds it, without tidying. sub/one gives sub/../two, and two's "target" then gives
        // sub/../target.
        QCOMPARE(platform::followLinks(dir_->filePath("sub/one")), dir_->filePath("sub/../target"));
        QCOMPARE(platform::followLinks(target), target); // not a link
        // A loop of links ends somewhere on it, and the call returns.
        QVERIFY(QFile::link("b", dir_->filePath("a")));
        QVERIFY(QFile::link("a", dir_->filePath("b")));
        // Which of the two names comes back depends on how many steps are taken before giving up,
        // so either is accepted.
        const QString end = platform::followLinks(dir_->filePath("a"));
        QVERIFY(end == dir_->filePath("a") || end == dir_->filePath("b"));
    }

    void absolutePathResolvesTheFolder() {
        QVERIFY(QDir(dir_->path()).mkdir("real"));
        QVERIFY(QFile::link(dir_->filePath("real"), dir_->filePath("alias")));
        // The temporary folder's own path may lead through a link, so the expected value starts
        // from its canonical form.
        const QString real = QDir(dir_->path()).canonicalPath() + "/real/name";
        // Nothing called "name" exists here: only the folder part has to. In the last check the
        // folder is absent as well, and the result is then empty.
        QCOMPARE(platform::absolutePath(dir_->filePath("alias/name")), real);
        QCOMPARE(platform::absolutePath(dir_->filePath("real/../real/name")), real);
        QVERIFY(platform::absolutePath(dir_->filePath("none/name")).isEmpty());
    }

    void readingAFile() {
        const QString file = dir_->filePath("file");
        QVERIFY(writeFile(file, "0123456789"));
        platform::ReadFile in(file);
        QVERIFY(in.isOpen());
        QCOMPARE(int(in.info().kind), int(FileKind::Regular));
        QCOMPARE(in.info().size, qint64(10));
        char buffer[4];
        QCOMPARE(in.read(buffer, 4), qint64(4));
        QCOMPARE(QByteArray(buffer, 4), QByteArray("0123"));
        // The arguments are buffer, count and offset: three bytes from offset 7.
        QVERIFY(in.readAt(buffer, 3, 7));
        QCOMPARE(QByteArray(buffer, 3), QByteArray("789"));
        // Only two bytes are left from offset 8, and a part of what was asked for counts as
        // failure.
        QVERIFY(!in.readAt(buffer, 4, 8));       // past the end
        QCOMPARE(in.read(buffer, 4), qint64(4)); // the offset is the read's own
        // Reading goes on at offset 4, where the first read() stopped; neither readAt() call moved
        // it.
        QCOMPARE(QByteArray(buffer, 4), QByteArray("4567"));
        // Moved, it stays open once.
        platform::ReadFile moved = std::move(in);
        QVERIFY(moved.isOpen());
        // The emptied object must report itself closed, or both objects would believe they own the
        // same open file. Asking it after the move is intended.
        QVERIFY(!in.isOpen());
        moved.close();
        QVERIFY(!moved.isOpen());
    }

    void openingWhatCannotBeRead() {
        platform::ReadFile missing(dir_->filePath("none"));
        QVERIFY(!missing.isOpen());
        QCOMPARE(int(missing.info().kind), int(FileKind::Missing));
        QVERIFY(missing.reason().startsWith(dir_->filePath("none") + ": "));
        // A link is refused where links must not be followed, and followed elsewhere.
        const QString file = dir_->filePath("file");
        QVERIFY(writeFile(file, "abc"));
        QVERIFY(QFile::link(file, dir_->filePath("link")));
        // A refused link is reported as Unavailable, not Missing, so a caller does not take the
        // name for free.
        platform::ReadFile refused(dir_->filePath("link"), platform::ReadFile::Links::Refuse);
        QVERIFY(!refused.isOpen());
        QCOMPARE(int(refused.info().kind), int(FileKind::Unavailable));
        QVERIFY(platform::ReadFile(dir_->filePath("link")).isOpen());
        // A FIFO opens without blocking, and is no regular file.
        const QString fifo = dir_->filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The FIFO has no writer, so a plain blocking open for reading would hang the test here.
        // Since the open succeeds, isOpen() alone does not mean a regular file: callers must look
        // at info().kind as well.
        platform::ReadFile pipe(fifo);
        QVERIFY(pipe.isOpen());
        QCOMPARE(int(pipe.info().kind), int(FileKind::Other));
    }

    void replacingAFile_data() {
        QTest::addColumn<bool>("old");
        QTest::addColumn<int>("mode");
        // The mode of this row is not used: there is no old file whose mode could be kept.
        QTest::newRow("new file") << false << 0;
        QTest::newRow("old file 0640") << true << 0640;
        QTest::newRow("old file 0604") << true << 0604;
        // With a umask of 022 a newly created file gets at most 0644, so 0666 survives only if the
        // mode is set explicitly on the replacement.
        QTest::newRow("old file 0666 (more than the umask gives)") << true << 0666;
    }
    void replacingAFile() {
        QFETCH(bool, old);
        QFETCH(int, mode);
        const QString file = dir_->filePath("Mirelo.ini");
        platform::FileInfo info;
        if (old) {
            QVERIFY(writeFile(file, "old text"));
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
            info = platform::fileInfo(file);
        }
        QString reason;
        // Starts as true so that the check after the call shows that replaceFile really wrote
        // false.
        bool refused = true;
        QVERIFY2(platform::replaceFile(file, textOf("the new text"), old ? &info : nullptr, &reason,
                                       &refused),
                 qPrintable(reason));
        QVERIFY(!refused);
        QCOMPARE(readFile(file), QByteArray("the new text"));
        if (old)
            QCOMPARE(int(modeOf(file)), mode);
        // The listing includes hidden names, so a temporary file left beside the target would show
        // up here.
        QCOMPARE(entriesOf(dir_->path()), QStringList{"Mirelo.ini"});
    }

    // A text that fails leaves the old file whole, and nothing else behind.
    void aFailedReplacementLeavesTheOldFile() {
        const QString file = dir_->filePath("Mirelo.ini");
        QVERIFY(writeFile(file, "old text"));
        const platform::FileInfo info = platform::fileInfo(file);
        QString reason;
        bool refused = true;
        // The text hands over "half" before it fails, so some bytes were already on their way when
        // the save broke off.
        QVERIFY(!platform::replaceFile(file, brokenText("half"), &info, &reason, &refused));
        // A text that fails makes the call return false but does not count as a refusal; the two
        // outcomes are reported separately.
        QVERIFY(!refused);
        QCOMPARE(readFile(file), QByteArray("old text"));
        QCOMPARE(entriesOf(dir_->path()), QStringList{"Mirelo.ini"});
    }

    // What a killed save left is removed; what merely looks like it stays.
    void aKilledSavesLeftoversGo() {
        const QString file = dir_->filePath("Mirelo.ini");
        // A leftover's name is a dot, the target's name, ".mirelo-save-" and six characters. The
        // second name has only five and the third belongs to another file, so one save must not
        // clear away another file's temporary.
        QVERIFY(writeFile(dir_->filePath(".Mirelo.ini.mirelo-save-Ab3dE9"), "left"));
        QVERIFY(writeFile(dir_->filePath(".Mirelo.ini.mirelo-save-Ab3dE"), "short"));
        QVERIFY(writeFile(dir_->filePath(".Other.ini.mirelo-save-Ab3dE9"), "other"));
        QString reason;
        bool refused = false;
        QVERIFY(platform::replaceFile(file, textOf("text"), nullptr, &reason, &refused));
        QStringList expected{".Mirelo.ini.mirelo-save-Ab3dE", ".Other.ini.mirelo-save-Ab3dE9",
                             "Mirelo.ini"};
        QCOMPARE(entriesOf(dir_->path()), expected);
    }

    void writingInPlace_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("longer") << QByteArray("short") << QByteArray("a longer text");
        QTest::newRow("shorter: the rest is cut")
            << QByteArray("a longer text") << QByteArray("short");
        // This text never calls the sink, so the file must be cut to zero length even though
        // nothing is written.
        QTest::newRow("empty") << QByteArray("abc") << QByteArray();
    }
    void writingInPlace() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, text);
        const QString file = dir_->filePath("Mirelo.ini");
        QVERIFY(writeFile(file, before));
        // 0640 differs from the 0644 that a new file gets under the common umask, so a file made
        // anew in place of the old one would be noticed.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        QString reason;
        bool opened = false;
        // The size is passed separately because a text only yields its length by being run to the
        // end.
        QVERIFY2(platform::writeInPlace(file, text.size(), textOf(text), &reason, &opened),
                 qPrintable(reason));
        QVERIFY(opened);
        QCOMPARE(readFile(file), text);
        QCOMPARE(int(modeOf(file)), 0640); // the same file, written over
        QCOMPARE(entriesOf(dir_->path()), QStringList{"Mirelo.ini"});
    }

    void inPlaceTellsWhetherItOpened() {
        QString reason;
        // Starts as true, so the failed call has to set it to false itself.
        bool opened = true;
        QVERIFY(
            !platform::writeInPlace(dir_->filePath("none"), 3, textOf("abc"), &reason, &opened));
        QVERIFY(!opened);
        QVERIFY(reason.startsWith(dir_->filePath("none") + ": "));
        // Opened, then failed: the caller must take the file for touched.
        const QString file = dir_->filePath("file");
        QVERIFY(writeFile(file, "old"));
        // Four bytes are announced, but the text stops after two and fails. The contents are not
        // compared afterwards, because a write in place that breaks off promises nothing about
        // them.
        QVERIFY(!platform::writeInPlace(file, 4, brokenText("ne"), &reason, &opened));
        QVERIFY(opened);
    }

    void aPrivateFileIsWholeOrNothing() {
        const QString copy = dir_->filePath("copy.recovery");
        QString reason;
        QVERIFY2(platform::writePrivateFile(copy, textOf("the whole text"), &reason),
                 qPrintable(reason));
        QCOMPARE(readFile(copy), QByteArray("the whole text"));
        QCOMPARE(int(modeOf(copy)), 0600);
        QCOMPARE(entriesOf(dir_->path()), QStringList{"copy.recovery"});
        // One that fails leaves the one before as it was, and nothing else.
        QVERIFY(!platform::writePrivateFile(copy, brokenText("half"), &reason));
        // The second write targeted the same name, so this shows that the failing text never
        // touched the finished copy.
        QCOMPARE(readFile(copy), QByteArray("the whole text"));
        QCOMPARE(entriesOf(dir_->path()), QStringList{"copy.recovery"});
        QVERIFY(platform::removeFile(copy));
        // The file is gone by now, so removing it again reports false.
        QVERIFY(!platform::removeFile(copy));
        QVERIFY(entriesOf(dir_->path()).isEmpty());
    }

    void unfinishedPrivateFilesGo() {
        const QString copy = dir_->filePath("copy.recovery");
        // Only the second name is an unfinished write of this copy: its name, a dot and six
        // characters. The finished copy itself, a five-character ending and a file with another
        // stem must stay.
        for (const char* name :
             {"copy.recovery", "copy.recovery.aB3xY9", "copy.recovery.aB3xY", "other.aB3xY9"})
            QVERIFY(writeFile(dir_->filePath(QString::fromLatin1(name)), "x"));
        platform::removeUnfinishedPrivateFiles(copy);
        QStringList expected{"copy.recovery", "copy.recovery.aB3xY", "other.aB3xY9"};
        QCOMPARE(entriesOf(dir_->path()), expected);
    }

    // The recovery copies' folder is made private to the user, and refused where others could
    // put another in its stead.
    void theRecoveryFolder() {
        const QString state = dir_->filePath("state");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        // Neither state nor state/mirelo exists yet. Asking with false must not create them, while
        // asking with true makes both levels.
        QVERIFY(platform::recoveryFolder(false).isEmpty()); // not there, not made
        QCOMPARE(platform::recoveryFolder(true), state + "/mirelo");
        QCOMPARE(int(modeOf(state + "/mirelo")), 0700);
        QCOMPARE(platform::recoveryFolder(false), state + "/mirelo");
        // mirelo itself is still 0700, but anyone who may write to its parent could rename it and
        // put another folder there. The parent's mode therefore counts too.
        QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0777), 0);
        QVERIFY(platform::recoveryFolder(true).isEmpty());
        // The environment belongs to the whole process, so the variable is taken away again for
        // the cases that follow.
        qunsetenv("XDG_STATE_HOME");
    }

    void problemsInTheSystemsWords_data() {
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("text");
        // These are the system's own untranslated texts for EINVAL, EFBIG, EACCES and EIO, so each
        // Problem is tied to one error code.
        QTest::newRow("not a file") << int(platform::Problem::NotAFile) << "Invalid argument";
        QTest::newRow("too large") << int(platform::Problem::TooLarge) << "File too large";
        QTest::newRow("access denied")
            << int(platform::Problem::AccessDenied) << "Permission denied";
        QTest::newRow("bad data") << int(platform::Problem::BadData) << "Input/output error";
    }
    void problemsInTheSystemsWords() {
        QFETCH(int, problem);
        QFETCH(QString, text);
        // No such file exists; the path is only put in front of the text.
        QCOMPARE(platform::describe("/some/Mirelo.ini", platform::Problem(problem)),
                 "/some/Mirelo.ini: " + text);
    }

private:
    // Owns the current case's folder. The last one is removed when the test object is destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestFileSave)
#include "test_FileSave.moc"
