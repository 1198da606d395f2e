// SPDX-License-Identifier: MIT
// The settings file's encodings: code page 932 from its constant tables.

#include <settings/text/Text.h>

#include <QTest>
#include <iconv.h>

using initext::decodeCodePage932;

class TestText : public QObject {
    Q_OBJECT
private slots:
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
