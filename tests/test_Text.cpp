// SPDX-License-Identifier: MIT
// The settings file's encodings: code page 932 from its constant tables, and the bytes written
// for a text, which read back as exactly that text or are not written at all.

#include <settings/text/Text.h>

#include <QSysInfo>
#include <QTest>
#include <iconv.h>

namespace {

// The bytes encodeExact writes for text, or "<none>" when the encoding cannot hold it so.
QByteArray exactBytes(const QString& text, bool utf8) {
    QByteArray bytes(text.size() * 3, '\0');
    QString scratch;
    const char* end = settings::text::encodeExact(text, bytes.data(), utf8, scratch);
    return end ? bytes.left(end - bytes.constData()) : QByteArray("<none>");
}

QString decoded(const QByteArray& bytes, bool utf8) {
    QString text;
    settings::text::decodeInto(text, bytes.constData(), bytes.size(), utf8);
    return text;
}

QString decodeCodePage932(const QByteArray& bytes) {
    return decoded(bytes, false);
}

} // namespace

class TestText : public QObject {
    Q_OBJECT
private slots:
    // What is written for a text, in each encoding; whatever is written reads back as the text.
    void exactBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("bytes");
        const QString escape81 = QString(QChar(0xDC81));
        QTest::newRow("ASCII, 932") << "a=b" << false << QByteArray("a=b");
        QTest::newRow("kana, 932") << "日本" << false << QByteArray("\x93\xFA\x96\x7B");
        QTest::newRow("kana, UTF-8") << "日本" << true << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC");
        // Long ASCII runs are written sixteen and eight units at a time, the rest one by one.
        QTest::newRow("long ASCII around kana, 932")
            << "abcdefghijklmnopqrst日本uvwxyz012" << false
            << QByteArray("abcdefghijklmnopqrst\x93\xFA\x96\x7Buvwxyz012");
        QTest::newRow("kana last of sixteen, 932") << "abcdefghijklmno日pqrstuvw" << false
                                                   << QByteArray("abcdefghijklmno\x93\xFApqrstuvw");
        QTest::newRow("kana last of eight after sixteen, 932")
            << "abcdefghijklmnop0123456日" << false
            << QByteArray("abcdefghijklmnop0123456\x93\xFA");
        QTest::newRow("emoji after sixteen, 932")
            << "abcdefghijklmnop😀" << false << QByteArray("<none>");
        QTest::newRow("emoji, 932") << "😀" << false << QByteArray("<none>");
        QTest::newRow("emoji, UTF-8") << "😀" << true << QByteArray("\xF0\x9F\x98\x80");
        // A byte that did not decode is written back as itself where it reads back so.
        QTest::newRow("lone byte, 932") << "x" + escape81 << false << QByteArray("x\x81");
        QTest::newRow("lone byte, UTF-8") << "x" + escape81 << true << QByteArray("x\x81");
        // Next to "@" the byte 0x81 would start a character in code page 932: it cannot hold it
        // so. In UTF-8 it stays a byte of its own.
        QTest::newRow("byte that would pair, 932")
            << escape81 + "@" << false << QByteArray("<none>");
        QTest::newRow("byte that would pair, UTF-8")
            << escape81 + "@" << true << QByteArray("\x81@");
        // Two bytes that would read as one UTF-8 character together: each unit's own three bytes.
        QTest::newRow("bytes that would join, UTF-8")
            << QString(QChar(0xDCC3)) + QChar(0xDCA9) << true
            << QByteArray("\xED\xB3\x83\xED\xB2\xA9");
        QTest::newRow("lone surrogate, UTF-8")
            << QString(QChar(0xD800)) << true << QByteArray("\xED\xA0\x80");
        QTest::newRow("lone surrogate, 932")
            << QString(QChar(0xD800)) << false << QByteArray("<none>");
    }
    void exactBytes() {
        QFETCH(QString, text);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, bytes);
        QCOMPARE(::exactBytes(text, utf8), bytes);
        if (bytes != "<none>")
            QCOMPARE(decoded(bytes, utf8), text);
    }

    // The constant table reads every one- and two-byte sequence as the system's converter does.
    void codePageTableMatchesTheSystem() {
        int checked = 0;
        auto viaIconv = [](const QByteArray& bytes, QString* out) {
            QByteArray in = bytes;
            QByteArray buffer(16, '\0');
            iconv_t cd = iconv_open("UTF-16LE", "CP932");
            char* ip = in.data();
            size_t il = size_t(in.size());
            char* op = buffer.data();
            size_t ol = size_t(buffer.size());
            const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0;
            iconv_close(cd);
            *out = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData()),
                                      (buffer.size() - qsizetype(ol)) / 2);
            return ok;
        };
        QString expected;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            // Windows' own code page 932 reads the byte 0x80 alone as U+0080; glibc's, the
            // table's source, reads no character there, and the table is the same everywhere.
            if (b == 0x80 && QSysInfo::kernelType() != QLatin1String("linux")) {
                QCOMPARE(decodeCodePage932(one), QString(QChar(0xDC80)));
                continue;
            }
            if (viaIconv(one, &expected)) {
                QCOMPARE(decodeCodePage932(one), expected);
                ++checked;
                continue;
            }
            for (int t = 0x40; t <= 0xFC; ++t) { // b is no character alone: a lead byte, maybe
                const QByteArray two = one + char(t);
                if (viaIconv(two, &expected) && expected.size() == 1) {
                    QCOMPARE(decodeCodePage932(two), expected);
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 7000);
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "test_Text.moc"
