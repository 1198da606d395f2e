// SPDX-License-Identifier: MIT
// The Wine prefix the Windows tests run in is the system the program is made for: a Japanese
// Windows, whose ANSI code page is 932, so a test that passes here has met the "A" functions'
// conversions as a Japanese user's Windows makes them.

#include <windows.h>

#include <QtTest>

class TestWinePrefix : public QObject {
    Q_OBJECT
private slots:
    void ansiCodePageIs932() { QCOMPARE(GetACP(), UINT(932)); }

    // The system's conversion of the ANSI code page, not only its number.
    void ansiTextReadsAsJapanese() {
        const char bytes[] = "\x8c\xa9\x96\x7b"; // 見本 in code page 932
        wchar_t text[8] = {};
        const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, 4, text, 8);
        QCOMPARE(n, 2);
        QCOMPARE(QString::fromWCharArray(text, n), QString::fromUtf8("見本"));
    }

    void userLanguageIsJapanese() {
        QCOMPARE(PRIMARYLANGID(GetUserDefaultUILanguage()), WORD(LANG_JAPANESE));
    }
};

QTEST_GUILESS_MAIN(TestWinePrefix)
#include "test_WinePrefix.moc"
