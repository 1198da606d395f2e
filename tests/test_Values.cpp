// SPDX-License-Identifier: MIT
// The text of the store's values: integers and their decimal text, fences, values kept to one
// line, and the text a value is stored as, which a read gives back.

#include <settings/Values.h>
#include <settings/ini/Syntax.h>

#include <QTest>
#include <climits>

using namespace settings;

// Checks how the store turns values into text and back, with tables of cases. Qt Test calls a slot
// ending in _data to fill a table, then runs the slot of the same name once for each row. Beside
// comparing expected text, the tests for decimal, wrap and storedText send their result back
// through the opposite function, so both directions have to change together. Some also compare
// data pointers, which fixes where a returned view points and not merely what it says.
class TestValues : public QObject {
    Q_OBJECT
private slots:
    // 77 is no row's proper result, so an expected 77 means that the text was refused and the
    // default came back.
    void toInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // with 77 as the default
        QTest::newRow("decimal") << "190" << 190;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("minus zero") << "-0" << 0;
        QTest::newRow("largest") << "2147483647" << INT_MAX;
        QTest::newRow("smallest") << "-2147483648" << INT_MIN;
        // A decimal past the range of int is refused and must not wrap: 2147483648 would otherwise
        // turn into INT_MIN.
        QTest::newRow("one too large") << "2147483648" << 77;
        QTest::newRow("one too small") << "-2147483649" << 77;
        QTest::newRow("far too large") << "99999999999999999999999" << 77;
        QTest::newRow("leading spaces") << "  12" << 12;
        QTest::newRow("leading spaces before a sign") << " -3" << -3;
        // Leading blanks are skipped, but a tab is not a blank here, and nothing may follow the
        // digits.
        QTest::newRow("leading tab") << "\t12" << 77;
        QTest::newRow("trailing space") << "12 " << 77;
        QTest::newRow("space after the sign") << "- 3" << 77;
        QTest::newRow("0x") << "0x10" << 16;
        QTest::newRow("0X, mixed case digits") << "0X1fA" << 0x1fa;
        QTest::newRow("dollar") << "$FF" << 255;
        QTest::newRow("spaces before dollar") << "  $a" << 10;
        // Hex digits give a 32-bit pattern, not a magnitude: $FFFFFFFF is -1, and 0x80000000 is
        // INT_MIN although the same number in decimal, 2147483648, is refused.
        QTest::newRow("hex bit pattern") << "$FFFFFFFF" << -1;
        QTest::newRow("hex 80000000") << "0x80000000" << INT_MIN;
        QTest::newRow("hex beyond 32 bits") << "$100000000" << 77;
        // The limit is on the value, not on the count of digits: twelve digits pass here because
        // eleven of them are leading zeros, while the nine of $100000000 need a 33rd bit.
        QTest::newRow("hex with leading zeros") << "$000000000001" << 1;
        QTest::newRow("0x alone") << "0x" << 77;
        QTest::newRow("0 alone") << "0" << 0;
        QTest::newRow("dollar alone") << "$" << 77;
        QTest::newRow("sign alone") << "-" << 77;
        // A sign goes with decimal digits alone; before or after a hex prefix it makes the text
        // invalid.
        QTest::newRow("sign before dollar") << "-$10" << 77;
        QTest::newRow("sign before 0x") << "-0x10" << 77;
        QTest::newRow("sign after 0x") << "0x-1" << 77;
        // Blanks may stand before $ but not before 0x, so "  $a" is 10 while this text gives the
        // default.
        QTest::newRow("space before 0x") << " 0x10" << 77;
        QTest::newRow("bad hex digit") << "$1G" << 77;
        QTest::newRow("fraction") << "1.5" << 77;
        QTest::newRow("digits then text") << "12ab" << 77;
        QTest::newRow("letters") << "abc" << 77;
        QTest::newRow("empty") << "" << 77;
        QTest::newRow("spaces only") << "   " << 77;
        // These are U+FF11 and U+FF12, which QChar::isDigit accepts, so a parser built on it would
        // fail this row.
        QTest::newRow("full-width digits") << "１２" << 77;
    }
    void toInteger() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(settings::toInteger(text, 77), expected);
    }

    void decimal_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("one digit") << 7 << "7";
        QTest::newRow("window's left edge") << 190 << "190";
        QTest::newRow("round number") << 1000 << "1000";
        QTest::newRow("negative") << -1 << "-1";
        QTest::newRow("negative, several digits") << -106 << "-106";
        QTest::newRow("largest") << INT_MAX << "2147483647";
        // The magnitude of INT_MIN does not fit in an int, so negating the value before taking its
        // digits would overflow.
        QTest::newRow("smallest") << INT_MIN << "-2147483648";
    }
    void decimal() {
        QFETCH(int, value);
        QFETCH(QString, expected);
        // The longest text, "-2147483648", takes 11 units. The text may lie anywhere in the first
        // 11, and the checks below keep it out of the twelfth. The view points into this array and
        // is valid no longer than the array is.
        char16_t buffer[12];
        const QStringView text = settings::decimal(value, buffer);
        QCOMPARE(text.toString(), expected);
        QVERIFY(text.data() >= reinterpret_cast<const QChar*>(buffer));
        QVERIFY(text.data() + text.size() <= reinterpret_cast<const QChar*>(buffer + 11));
        QCOMPARE(settings::toInteger(text, 77), value);
    }

    void oneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no break") << "a b" << "a b";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("LF") << "a\nb" << "a b";
        QTest::newRow("CR") << "a\rb" << "a b";
        // CR directly followed by LF counts as one break; in any other order each unit is a break
        // of its own. So "\r\r\nb" has a lone CR and then a pair, which makes two blanks.
        QTest::newRow("CRLF is one blank") << "a\r\nb" << "a b";
        QTest::newRow("LFCR is two") << "a\n\rb" << "a  b";
        QTest::newRow("CR CRLF") << "a\r\r\nb" << "a  b";
        QTest::newRow("breaks at both ends") << "\nab\r\n" << " ab ";
        QTest::newRow("only a break") << "\r\n" << " ";
        // Written with its break, this value would put "B=evil" on a line of its own, where it
        // would read as another key.
        QTest::newRow("line that looks like a key") << "x\nB=evil" << "x B=evil";
        QTest::newRow("tab stays") << "a\tb" << "a\tb";
        // Longer texts are looked at four units at a time, the rest one by one.
        QTest::newRow("LF in the second four") << "abcdefg\nhij" << "abcdefg hij";
        // Eight letters fill two groups of four, so the CR at index 8 falls to the loop over the
        // rest.
        QTest::newRow("CR after the last four") << "abcdefgh\r" << "abcdefgh ";
        // The CR shares its group of four with units that have the top bit set (U+FFFF, U+8000).
        // They must neither hide the break nor be altered themselves.
        QTest::newRow("CR beside units at the top") << QString::fromUtf16(u"\uFFFF\r\uFFFF\u8000x")
                                                    << QString::fromUtf16(u"\uFFFF \uFFFF\u8000x");
        // U+000E is the first unit above CR (U+000D), so this row holds the upper edge of what
        // counts as a break.
        QTest::newRow("units from U+000E up stay")
            << QString::fromUtf16(u"\u000E\u000F\u001F \u30423456789")
            << QString::fromUtf16(u"\u000E\u000F\u001F \u30423456789");
        // U+000B and U+000C lie between LF and CR, yet are no breaks. Being low is not enough to
        // be replaced, and the text must still be used in place.
        QTest::newRow("a unit below U+000E, no break")
            << QString::fromUtf16(u"\u0001\u000B\u000Cabcdef")
            << QString::fromUtf16(u"\u0001\u000B\u000Cabcdef");
    }
    void oneLine() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(settings::oneLine(text), expected);
        // With no break in the text the view points into the QString itself, so the QString has to
        // outlive this object and stay unchanged.
        const OneLine line(text);
        QCOMPARE(line.view().toString(), expected);
        // A text without a break is used where it stands, not copied.
        if (text == expected)
            QCOMPARE(line.view().data(), text.constData());
    }

    void wrap_data() {
        QTest::addColumn<int>("fence");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << int(fnNone) << " a " << " a ";
        QTest::newRow("double quote") << int(fnDoubleQuote) << "a b " << "\"a b \"";
        QTest::newRow("double quote, empty") << int(fnDoubleQuote) << "" << "\"\"";
        QTest::newRow("parenthesis") << int(fnParenthesis) << "x" << "｢x｣";
        // This mode writes brackets, though unwrap takes either brackets or quotes off in it.
        QTest::newRow("ver11 takes brackets") << int(fnVer11Mode) << "\"x\"" << "｢\"x\"｣";
        // Marks already in the text are not escaped or doubled. One more pair goes round them, and
        // unwrap takes off just that outer pair.
        QTest::newRow("double quote, quoted text") << int(fnDoubleQuote) << "\"d\""
                                                   << "\"\"d\"\"";
        QTest::newRow("parenthesis, bracketed text") << int(fnParenthesis) << "｢d｣" << "｢｢d｣｣";
    }
    void wrap() {
        QFETCH(int, fence);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(settings::wrap(text, TIniStoreFence(fence)), expected);
        // Whatever is wrapped is unwrapped again: so a missing key's default comes back as it
        // was given.
        QCOMPARE(settings::unwrap(expected, TIniStoreFence(fence)).toString(), text);
    }

    void unwrap_data() {
        QTest::addColumn<int>("fence");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none keeps quotes") << int(fnNone) << "\"x\"" << "\"x\"";
        QTest::newRow("none keeps brackets") << int(fnNone) << "｢x｣" << "｢x｣";
        QTest::newRow("double quote") << int(fnDoubleQuote) << "\"x\"" << "x";
        QTest::newRow("double quote, two quotes give empty") << int(fnDoubleQuote) << "\"\"" << "";
        // A single quote is both the first and the last character, so testing the two ends is not
        // enough: a pair needs a length of at least two.
        QTest::newRow("double quote, lone quote") << int(fnDoubleQuote) << "\"" << "\"";
        QTest::newRow("double quote, empty") << int(fnDoubleQuote) << "" << "";
        QTest::newRow("double quote ignores brackets") << int(fnDoubleQuote) << "｢x｣" << "｢x｣";
        QTest::newRow("double quote, quote at one end") << int(fnDoubleQuote) << "\"x" << "\"x";
        QTest::newRow("double quote, one pair only") << int(fnDoubleQuote) << "\"\"x\"\""
                                                     << "\"x\"";
        QTest::newRow("parenthesis") << int(fnParenthesis) << "｢x｣" << "x";
        QTest::newRow("parenthesis, brackets alone") << int(fnParenthesis) << "｢｣" << "";
        QTest::newRow("parenthesis keeps quotes") << int(fnParenthesis) << "\"x\"" << "\"x\"";
        QTest::newRow("parenthesis, lone bracket") << int(fnParenthesis) << "｢" << "｢";
        QTest::newRow("parenthesis, reversed") << int(fnParenthesis) << "｣x｢" << "｣x｢";
        // "ぅ" is 82 A3 in code page 932; as a character it is no closing bracket.
        QTest::newRow("parenthesis, character ending in A3") << int(fnParenthesis) << "｢ぅ"
                                                             << "｢ぅ";
        QTest::newRow("ver11 quotes") << int(fnVer11Mode) << "\"x\"" << "x";
        QTest::newRow("ver11 brackets") << int(fnVer11Mode) << "｢x｣" << "x";
        // The inner quotes would be a valid pair in this mode too, but one call removes one pair,
        // whichever kind is outermost.
        QTest::newRow("ver11 one pair only") << int(fnVer11Mode) << "｢\"x\"｣" << "\"x\"";
        QTest::newRow("ver11 mixed pair stays") << int(fnVer11Mode) << "｢x\"" << "｢x\"";
    }
    void unwrap() {
        QFETCH(int, fence);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(settings::unwrap(text, TIniStoreFence(fence)).toString(), expected);
    }

    // stored: the text after "=" in the file.
    void storedText_data() {
        QTest::addColumn<int>("fence");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("none, plain") << int(fnNone) << "<p>段落</p>" << "<p>段落</p>";
        QTest::newRow("none, empty") << int(fnNone) << "" << "";
        // Even without a fence, quotes are added where reading would lose something: the reader
        // trims outer blanks, and the quotes shield them.
        QTest::newRow("none, outer blanks") << int(fnNone) << " a b " << "\" a b \"";
        QTest::newRow("none, leading tab") << int(fnNone) << "\tx" << "\"\tx\"";
        QTest::newRow("none, trailing blank") << int(fnNone) << "x " << "\"x \"";
        // The reader strips one pair of quotes, so a value that has its own gets a second pair;
        // otherwise it would come back as q.
        QTest::newRow("none, quoted value") << int(fnNone) << "\"q\"" << "\"\"q\"\"";
        QTest::newRow("none, single-quoted value") << int(fnNone) << "'q'" << "\"'q'\"";
        // A lone or unmatched quote is no pair to the reader, so nothing would be stripped and
        // nothing is added.
        QTest::newRow("none, lone quote") << int(fnNone) << "\"" << "\"";
        QTest::newRow("none, unmatched quotes") << int(fnNone) << "'a\"" << "'a\"";
        QTest::newRow("none, inner quotes") << int(fnNone) << "<a href=\"x\">"
                                            << "<a href=\"x\">";
        QTest::newRow("none, line break") << int(fnNone) << "a\r\nb" << "a b";
        // The break becomes a blank before the need for quotes is judged: "a\n" turns into "a ",
        // whose trailing blank then calls for them.
        QTest::newRow("none, break at the end") << int(fnNone) << "a\n" << "\"a \"";
        // One pair is enough: the reader takes it off and yields "a b ", in which unwrap finds no
        // pair to remove.
        QTest::newRow("double quote, blanks") << int(fnDoubleQuote) << "a b " << "\"a b \"";
        QTest::newRow("double quote, four characters") << int(fnDoubleQuote) << "a b "
                                                       << "\"a b \"";
        QTest::newRow("double quote, empty") << int(fnDoubleQuote) << "" << "\"\"";
        // Three pairs are needed: the reader removes the first, unwrap the second, and the third
        // belongs to the value. With two, the value would come back as a bare x.
        QTest::newRow("double quote, quoted value") << int(fnDoubleQuote) << "\"x\""
                                                    << "\"\"\"x\"\"\"";
        QTest::newRow("parenthesis") << int(fnParenthesis) << "x" << "｢x｣";
        // The brackets already keep the blank away from the ends, so no quotes are needed round
        // them.
        QTest::newRow("parenthesis, blank") << int(fnParenthesis) << " x" << "｢ x｣";
        QTest::newRow("parenthesis, bracketed value") << int(fnParenthesis) << "｢x｣"
                                                      << "｢｢x｣｣";
        QTest::newRow("parenthesis, quoted value") << int(fnParenthesis) << "'x'" << "｢'x'｣";
        QTest::newRow("ver11, quoted value") << int(fnVer11Mode) << "\"x\"" << "｢\"x\"｣";
    }
    // What is stored reads back, through the reader's trimming and unquoting and the fence, as
    // the value on one line.
    void storedText() {
        QFETCH(int, fence);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        const StoredText text(value, TIniStoreFence(fence));
        QCOMPARE(text.view().toString(), stored);
        // Reading undoes storing in reverse order, the reader's quotes first and then the fence.
        // The result is compared with oneLine(value) because line breaks are not recovered.
        QCOMPARE(
            settings::unwrap(settings::ini::valueOf(text.view()), TIniStoreFence(fence)).toString(),
            settings::oneLine(value));
        // An unchanged value is not copied, so the view then depends on the value's QString
        // staying alive.
        if (stored == value)
            QCOMPARE(text.view().data(), value.constData()); // stored where it stands
    }
};

// Supplies main with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestValues)
#include "test_Values.moc"
