// SPDX-License-Identifier: MIT
// A text's digest depends on its bytes alone, never on how a read cut them.
#include <settings/file/Digest.h>

#include <QTest>

using settings::file::Digest;
using settings::file::DigestBuilder;

namespace {

// Feeds text to a fresh builder in slices of at most piece bytes: 33 bytes in pieces of 32 make
// calls of 32 and 1. piece must be above zero or the loop never advances. An empty text makes no
// add() call, so value() is asked of an untouched builder.
Digest digestInPieces(const QByteArray& text, qsizetype piece) {
    DigestBuilder builder;
    for (qsizetype at = 0; at < text.size(); at += piece)
        builder.add(text.constData() + at, std::min(piece, text.size() - at));
    return builder.value();
}

// The loop sets each byte, so the buffer may start uninitialized. The first values are 7, 138 and
// 18 (269 % 251), and the pattern repeats only after 251 bytes, so it does not line up with blocks
// of 32 or 64.
QByteArray sampleText(qsizetype size) {
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = char((i * 131 + 7) % 251);
    return text;
}

} // namespace

class TestDigest : public QObject {
    Q_OBJECT

private slots:
    void sameBytesSameDigestWhateverTheCut_data() {
        QTest::addColumn<qsizetype>("size");
        for (const qsizetype size : {0, 1, 31, 32, 33, 240, 241, 1000, 1024, 1025, 100000})
            QTest::addRow("%lld bytes", qlonglong(size)) << size;
    }
    void sameBytesSameDigestWhateverTheCut() {
        QFETCH(qsizetype, size);
        const QByteArray text = sampleText(size);
        // The reference is made by a single add() call; std::max only keeps the piece at 1 for the
        // empty text.
        const Digest whole = digestInPieces(text, std::max<qsizetype>(size, 1));
        QCOMPARE(whole.size, size);
        for (const qsizetype piece : {1, 3, 8, 31, 32, 33, 64, 256, 1023, 4096})
            QVERIFY2(digestInPieces(text, piece) == whole, qPrintable(QString::number(piece)));
    }

    void differentBytesDifferentDigest_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        // Byte 500 goes from 247 to 246 and the size stays 1000, so the hash alone must tell the
        // two apart.
        QTest::newRow("one byte changed") << sampleText(1000) << [] {
            QByteArray t = sampleText(1000);
            t[500] = char(t[500] ^ 1);
            return t;
        }();
        // The explicit length 2 matters: without it the constructor would stop at the zero and
        // both columns would hold "a".
        QTest::newRow("a zero byte added") << QByteArray("a") << QByteArray("a\0", 2);
        QTest::newRow("words swapped") << QByteArray("AAAAAAAABBBBBBBB"
                                                     "CCCCCCCCDDDDDDDD")
                                       << QByteArray("BBBBBBBBAAAAAAAA"
                                                     "CCCCCCCCDDDDDDDD");
        QTest::newRow("blocks swapped")
            << sampleText(32) + QByteArray(32, 'x') << QByteArray(32, 'x') + sampleText(32);
        // Both texts are 18 bytes long, so comparing sizes would not notice the edit.
        QTest::newRow("same size, edited in place")
            << QByteArray("[Note]\r\nWho=aaaa\r\n") << QByteArray("[Note]\r\nWho=bbbb\r\n");
    }
    void differentBytesDifferentDigest() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QVERIFY(digestInPieces(a, 7) != digestInPieces(b, 7));
    }

    // Recovery copies name their file and record its texts by digest, and a copy left by one
    // build is read by the next one, on any system: the values may never change.
    void sameDigestInEveryBuild_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint64>("hash");
        QTest::newRow("empty") << QByteArray() << quint64(0x2d06800538d394c2ull);
        QTest::newRow("one byte") << QByteArray("a") << quint64(0xe6c632b61e964e1full);
        QTest::newRow("a line") << QByteArray("[Note]\r\nWho=aaaa\r\n")
                                << quint64(0x023ccf9177d3ee4eull);
        QTest::newRow("100000 bytes") << sampleText(100000) << quint64(0xd61c58ce093c4ea0ull);
    }
    void sameDigestInEveryBuild() {
        QFETCH(QByteArray, text);
        QFETCH(quint64, hash);
        // The large row arrives as 24 pieces of 4096 bytes and one of 1696.
        const Digest d = digestInPieces(text, 4096);
        QCOMPARE(d.size, text.size());
        QCOMPARE(d.hash, hash);
    }

    void textFormReadsBack() {
        const Digest d = digestInPieces(sampleText(12345), 100);
        QVERIFY(Digest::fromText(d.toText()) == d);
        // Refused in turn: a size with nothing after it, a negative size, and a second part that
        // is not hexadecimal.
        QVERIFY(!Digest::fromText("12345"));
        QVERIFY(!Digest::fromText("-1 0123456789abcdef"));
        QVERIFY(!Digest::fromText("12 xyz"));
    }
};

QTEST_GUILESS_MAIN(TestDigest)
#include "test_Digest.moc"
