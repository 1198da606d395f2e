// SPDX-License-Identifier: MIT
// The parts of a path: its folder and its name, alike on the toolkit's text and on the system's
// bytes.

#include <platform/PathParts.h>

#include <QByteArray>
#include <QTest>

// Checks platform::folderOf and platform::nameOf against one table of paths. Qt Test runs parts()
// once for each row of parts_data(), comparing the results first as QString, then as UTF-8 bytes,
// so a new row covers both forms.
class TestPathParts : public QObject {
    Q_OBJECT
private slots:
    void parts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("bare name") << "Mirelo.ini" << "." << "Mirelo.ini";
        QTest::newRow("empty") << "" << "." << "";
        QTest::newRow("in a folder") << "/home/u/Mirelo.ini" << "/home/u" << "Mirelo.ini";
        QTest::newRow("relative folder") << "conf/Mirelo.ini" << "conf" << "Mirelo.ini";
        // Cutting before the only slash would leave an empty folder, so the root keeps its slash.
        QTest::newRow("in the root") << "/Mirelo.ini" << "/" << "Mirelo.ini";
        QTest::newRow("the root") << "/" << "/" << "";
        QTest::newRow("ends with a slash") << "/home/u/" << "/home/u" << "";
        // Only the last slash separates: "/home//a" gives "/home/" and "a", with the doubled slash
        // not collapsed.
        QTest::newRow("two slashes") << "/home//a" << "/home/" << "a";
        QTest::newRow("dots stay") << "../a/./b" << "../a/." << "b";
        // In UTF-8 no byte of a multi-byte character equals a slash, so bytes split where the text
        // does.
        QTest::newRow("Japanese") << "/設定/見本.ini" << "/設定" << "見本.ini";
    }
    void parts() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(platform::folderOf(path), folder);
        QCOMPARE(platform::nameOf(path), name);
        // The system's bytes part the same way.
        const QByteArray bytes = path.toUtf8();
        QCOMPARE(platform::folderOf(bytes), folder.toUtf8());
        QCOMPARE(platform::nameOf(bytes), name.toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestPathParts)
#include "test_PathParts.moc"
