// SPDX-License-Identifier: MIT
// Where the program keeps its settings file: beside itself, or in the user's configuration folder
// when it is the installed copy or cannot write beside itself.

#include <app/SettingsPlace.h>
#include <settings/IniStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Checks where a settings store ends up once useWritableSettingsLocation has looked at it, and the
// two folder questions behind that choice: whether the program runs from its install folder and
// whether a folder can be written. The location tests write no permissions; they pass a lambda
// that answers the writable question, then compare the store's full path with a path beside the
// test program or in a temporary configuration folder. That folder is put into XDG_CONFIG_HOME
// before the first test and shared by them all, while dir_ and path_ are made anew around each
// test. Files beside the test program lie in a real folder, so the tests remove them themselves.
class TestSettingsPlace : public QObject {
    Q_OBJECT

private:
    // Kept apart from dir_ because it must outlast the single tests: XDG_CONFIG_HOME points at it
    // for the whole run.
    QTemporaryDir config_;
    QTemporaryDir* dir_ = nullptr;
    // An absolute path inside dir_, so a store given this name has nothing left to choose.
    QString path_;

private slots:
    void initTestCase() {
        // The per-user configuration directory of these tests.
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }
    void init() {
        // Qt Test calls init and cleanup around each data row too, so no row sees files or links
        // that another row left in this folder.
        dir_ = new QTemporaryDir;
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("Mirelo.ini"));
    }
    void cleanup() {
        delete dir_;
        dir_ = nullptr;
    }

    void location_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("moves");
        QTest::newRow("writable, no file") << false << true << false;
        QTest::newRow("writable, file") << true << true << false;
        QTest::newRow("read-only, file") << true << false << false;
        // Both conditions must hold for a move: no file beside the program and a folder that
        // cannot be written. An existing file keeps its place even when the folder is read-only.
        QTest::newRow("read-only, no file") << false << false << true;
    }
    void location() {
        QFETCH(bool, exists);
        QFETCH(bool, writable);
        QFETCH(bool, moves);
        const QString name = QStringLiteral("LocationRule.ini");
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
        const QString user = config_.path() + u'/' + name;
        if (exists) {
            // Opening for writing is enough to create an empty file, and the inner scope closes it
            // before the store is placed.
            QFile f(beside);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Records the folders the rule asks about, to show that it asks about the program's folder
        // and nothing else.
        QStringList asked;
        TIniStore store;
        store.setDefaultDir(ddApplication);
        store.setFileName(name);
        useWritableSettingsLocation(store, [&](const QString& dir) {
            asked << dir;
            return writable;
        });
        // Removed before the comparisons because a failing QCOMPARE leaves the function at once,
        // and a file left here would turn a later "no file" row into a "file" row.
        QFile::remove(beside);
        QCOMPARE(store.FullPath(), moves ? user : beside);
        // Left unchecked when the file exists, so the rule is free to ask or not to ask in that
        // case.
        if (!exists)
            QCOMPARE(asked, QStringList{QCoreApplication::applicationDirPath()});
        if (moves) {
            // The new place must also be usable: a value written through the moved store has to
            // come back instead of the default 0.
            store.WriteInteger("S", "K", 1);
            QCOMPARE(store.ReadInteger("S", "K", 0), 1);
            QFile::remove(user);
        }
    }

    // The probe refuses every folder here, yet neither name may change: one is a full path, the
    // other a bare name with ddNone, which names no folder to move away from.
    void locationOfNamedFilesNeverMoves() {
        TIniStore store;
        store.setFileName(path_);
        useWritableSettingsLocation(store, [](const QString&) { return false; });
        QCOMPARE(store.FullPath(), path_);
        store.setFileName(QStringLiteral("bare.ini"));
        store.setDefaultDir(ddNone);
        useWritableSettingsLocation(store, [](const QString&) { return false; });
        QCOMPARE(store.FullPath(), QStringLiteral("bare.ini"));
    }

    // The installed program (run from the install folder) keeps its settings in the user's
    // configuration folder, whoever runs it: root may write anywhere, and a file left beside it
    // is not its own. Elsewhere the folder's own rule holds, root or not.
    void locationOfTheInstalledProgram_data() {
        QTest::addColumn<bool>("installFolder");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("moves");
        // In these rows the install folder alone decides: "moves" equals "installFolder" whatever
        // the other two columns say.
        QTest::newRow("install folder, root") << true << true << false << true;
        QTest::newRow("install folder, root, file beside") << true << true << true << true;
        QTest::newRow("install folder, ordinary user") << true << false << false << true;
        QTest::newRow("other folder, root") << false << true << false << false;
        QTest::newRow("other folder, root, file beside") << false << true << true << false;
    }
    void locationOfTheInstalledProgram() {
        QFETCH(bool, installFolder);
        QFETCH(bool, writable);
        QFETCH(bool, exists);
        QFETCH(bool, moves);
        const QString name = QStringLiteral("InstalledRule.ini");
        const QString programDir = QCoreApplication::applicationDirPath();
        const QString beside = programDir + u'/' + name;
        const QString user = config_.path() + u'/' + name;
        if (exists) {
            QFile f(beside);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TIniStore store;
        store.setDefaultDir(ddApplication);
        store.setFileName(name);
        // The last argument is the install folder. Passing the program's own folder makes this run
        // count as installed; the temporary folder is a different one, so the ordinary rule
        // applies.
        useWritableSettingsLocation(
            store, [&](const QString&) { return writable; },
            installFolder ? programDir : dir_->path());
        QFile::remove(beside);
        QCOMPARE(store.FullPath(), moves ? user : beside);
    }

    void runsFromInstallFolder_data() {
        QTest::addColumn<QString>("program"); // relative to a temporary folder
        QTest::addColumn<QString>("install");
        QTest::addColumn<bool>("installed");
        QTest::newRow("same folder") << "usr/bin"
                                     << "usr/bin" << true;
        QTest::newRow("trailing slash") << "usr/bin/"
                                        << "usr/bin" << true;
        QTest::newRow("dot-dot on the way") << "usr/lib/../bin"
                                            << "usr/bin" << true;
        QTest::newRow("through a link to it") << "bin"
                                              << "usr/bin" << true;
        QTest::newRow("build folder") << "build"
                                      << "usr/bin" << false;
        // Guards against comparing by leading text: "usr/bin2" starts with "usr/bin" but is
        // another folder.
        QTest::newRow("longer name") << "usr/bin2"
                                     << "usr/bin" << false;
        QTest::newRow("the prefix above it") << "usr"
                                             << "usr/bin" << false;
        // Nothing creates opt/x/bin, so the comparison has to work for paths that cannot be
        // resolved on disk.
        QTest::newRow("missing folders, same name") << "opt/x/bin"
                                                    << "opt/x/bin" << true;
        QTest::newRow("no install folder") << "usr/bin"
                                           << "" << false;
    }
    void runsFromInstallFolder() {
        QFETCH(QString, program);
        QFETCH(QString, install);
        QFETCH(bool, installed);
        const QDir root(dir_->path());
        QVERIFY(root.mkpath("usr/bin") && root.mkpath("usr/bin2") && root.mkpath("usr/lib") &&
                root.mkpath("build"));
        // The "through a link" row needs this link; its path differs from usr/bin as text and
        // matches once the link is followed.
        QVERIFY(QFile::link(root.filePath("usr/bin"), root.filePath("bin")));
        // The leading :: reaches the function under test, which this slot of the same name would
        // otherwise hide. An empty install column is passed as a null string, since root.filePath
        // of an empty name would give the root folder instead.
        QCOMPARE(::runsFromInstallFolder(root.filePath(program),
                                         install.isEmpty() ? QString() : root.filePath(install)),
                 installed);
    }

    void directoryWritableOnDisk() {
        QVERIFY(directoryWritable(dir_->path()));
        QVERIFY(!directoryWritable(dir_->filePath("missing")));
    }
};

QTEST_MAIN(TestSettingsPlace)
#include "test_SettingsPlace.moc"
