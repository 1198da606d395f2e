// SPDX-License-Identifier: MIT
// The save in place: its recovery copy holds the old text only where the file holds it, and goes
// once the save is done; a file changed since the save confirmed it is not written over.

#include "Fixtures.h"
#include <settings/file/Digest.h>
#include <settings/file/InPlace.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

settings::file::Digest digestOfBytes(const QByteArray& bytes) {
    settings::file::DigestBuilder digest;
    digest.add(bytes.constData(), bytes.size());
    return digest.value();
}

} // namespace

class TestInPlace : public QObject {
    Q_OBJECT

private:
    QTemporaryDir state_;

private slots:
    void initTestCase() {
        QVERIFY(state_.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    }

    // told: what the save is told the file holds; the file holds "old text".
    void copyOnlyOfWhatTheFileHolds_data() {
        QTest::addColumn<QByteArray>("told");
        QTest::addColumn<bool>("copied");
        QTest::newRow("what it holds") << QByteArray("old text") << true;
        QTest::newRow("another text of its size") << QByteArray("new text") << false;
        QTest::newRow("its head") << QByteArray("old") << false;
        QTest::newRow("more than it holds") << QByteArray("old text and more") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    // A file that no longer holds what the save was told was changed by someone else after the
    // save confirmed it: writing over it would lose their text, unprotected at that. The save
    // fails with the reason and leaves the file as it is. Either way no copy is left.
    void copyOnlyOfWhatTheFileHolds() {
        QFETCH(QByteArray, told);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Mirelo.ini"));
        QVERIFY(fixtures::writeFile(path, "old text"));
        const QByteArray fresh("the new text");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("unprotected")));
        QString reason;
        const std::optional<settings::file::Digest> written = settings::file::rewriteInPlace(
            path,
            [&](const settings::file::Sink& sink) { return sink(fresh.constData(), fresh.size()); },
            digestOfBytes(told), &reason);
        if (copied) {
            QVERIFY2(written, qPrintable(reason));
            QCOMPARE(*written, digestOfBytes(fresh));
            QCOMPARE(fixtures::readFile(path), fresh);
        } else {
            QVERIFY(!written);
            QCOMPARE(reason, QDir(dir.path()).canonicalPath() +
                                 QStringLiteral("/Mirelo.ini: changed since it was read"));
            QCOMPARE(fixtures::readFile(path), QByteArray("old text"));
        }
        QCOMPARE(QDir(state_.filePath(QStringLiteral("mirelo"))).entryList(QDir::Files),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestInPlace)
#include "test_InPlace.moc"
