// SPDX-License-Identifier: MIT
#include <compose/FontTag.h>

#include <QtTest>

using namespace compose;

// Checks how a font tag is put together from a size, a colour, a decoration code and a sample
// text, along with the preview's point size and the first line of a text. Qt Test calls each _data
// slot first and then runs the slot of the same name once per row of its table. The tests for the
// parts fix the exact text of each fragment, blanks included, and the fontTag rows take such
// fragments as ready strings, so a failure there points at the joining and not at the making of a
// part.
class TestFontTag : public QObject {
    Q_OBJECT
private slots:
    void decorations_data();
    void decorations();
    void codesThatAreNoDecoration_data();
    void codesThatAreNoDecoration();
    void sizeAttribute_data();
    void sizeAttribute();
    void previewPointSize_data();
    void previewPointSize();
    void colorAttribute_data();
    void colorAttribute();
    void fontTag_data();
    void fontTag();
    void firstLine_data();
    void firstLine();
};

// The code is a sum: 1 for bold, 2 for italic, 4 for underline, 10 for strike. So 15 is 10 + 4 +
// 1, strike with underline and bold. The rows cover the fifteen sums other than zero. Tags open in
// the order b, i, u, s and close in reverse, which keeps them properly nested.
void TestFontTag::decorations_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::newRow("1 bold") << "1"
                            << "<b>"
                            << "</b>" << true << false << false << false;
    QTest::newRow("2 italic") << "2"
                              << "<i>"
                              << "</i>" << false << true << false << false;
    QTest::newRow("3") << "3"
                       << "<b><i>"
                       << "</i></b>" << true << true << false << false;
    QTest::newRow("4 underline") << "4"
                                 << "<u>"
                                 << "</u>" << false << false << true << false;
    QTest::newRow("5") << "5"
                       << "<b><u>"
                       << "</u></b>" << true << false << true << false;
    QTest::newRow("6") << "6"
                       << "<i><u>"
                       << "</u></i>" << false << true << true << false;
    QTest::newRow("7") << "7"
                       << "<b><i><u>"
                       << "</u></i></b>" << true << true << true << false;
    QTest::newRow("10 strike") << "10"
                               << "<s>"
                               << "</s>" << false << false << false << true;
    QTest::newRow("11") << "11"
                        << "<b><s>"
                        << "</s></b>" << true << false << false << true;
    QTest::newRow("12") << "12"
                        << "<i><s>"
                        << "</s></i>" << false << true << false << true;
    QTest::newRow("13") << "13"
                        << "<b><i><s>"
                        << "</s></i></b>" << true << true << false << true;
    QTest::newRow("14") << "14"
                        << "<u><s>"
                        << "</s></u>" << false << false << true << true;
    QTest::newRow("15") << "15"
                        << "<b><u><s>"
                        << "</s></u></b>" << true << false << true << true;
    QTest::newRow("16") << "16"
                        << "<i><u><s>"
                        << "</s></u></i>" << false << true << true << true;
    QTest::newRow("17 all") << "17"
                            << "<b><i><u><s>"
                            << "</s></u></i></b>" << true << true << true << true;
}

void TestFontTag::decorations() {
    QFETCH(QString, code);
    QFETCH(QString, open);
    QFETCH(QString, close);
    const Decoration d = decorationFor(code);
    QCOMPARE(d.open, open);
    QCOMPARE(d.close, close);
    // QTEST fetches the expected value from the named column of the current row, so the four flags
    // need no QFETCH. The names must match those given to addColumn.
    QTEST(d.style.bold, "bold");
    QTEST(d.style.italic, "italic");
    QTEST(d.style.underline, "underline");
    QTEST(d.style.strikeOut, "strikeOut");
}

// The code is matched as exact text. "01" and " 1" would both pass for 1 if they were parsed as
// numbers, yet they must give no decoration. 8 and 9 cannot arise as sums of 1, 2, 4 and 10.
void TestFontTag::codesThatAreNoDecoration_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("eight never occurs") << "8";
    QTest::newRow("nine never occurs") << "9";
    QTest::newRow("leading zero is not exact") << "01";
    QTest::newRow("blank") << " 1";
}

void TestFontTag::codesThatAreNoDecoration() {
    QFETCH(QString, code);
    const Decoration d = decorationFor(code);
    QVERIFY(d.open.isEmpty());
    QVERIFY(d.close.isEmpty());
    // An unknown code leaves the style equal to a default one, besides the two empty tag strings.
    QVERIFY(d.style == FontStyle{});
}

// Index -1 (no selection) and index 0 (the "none" item) both fall back to size 3; from 1 on the
// item's number is used. The blank at the end belongs to the result: it parts the size from a
// colour that follows it in the tag.
void TestFontTag::sizeAttribute_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none selected") << -1 << ""
                                   << "size=3 ";
    QTest::newRow("なし") << 0 << "なし"
                          << "size=3 ";
    QTest::newRow("1") << 1 << "1"
                       << "size=1 ";
    QTest::newRow("4") << 4 << "4"
                       << "size=4 ";
    QTest::newRow("7") << 7 << "7"
                       << "size=7 ";
}

void TestFontTag::sizeAttribute() {
    QFETCH(int, index);
    QFETCH(QString, item);
    // The slot has the same name as the function under test and hides it inside the class, so the
    // call needs the compose:: prefix.
    QTEST(compose::sizeAttribute(index, item), "expected");
}

void TestFontTag::previewPointSize_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("points");
    // The first element stands for index -1, hence the index + 1 below: index 3 reads points[4],
    // which is 14. Indexes -1 and 0 give 14 as well, in line with the fallback to size 3. The nine
    // elements match the loop's range of -1 to 7, so the two must change together.
    const int points[] = {14, 14, 8, 11, 14, 18, 22, 28, 36};
    for (int index = -1; index <= 7; ++index)
        QTest::addRow("index %d", index) << index << points[index + 1];
}

void TestFontTag::previewPointSize() {
    QFETCH(int, index);
    QTEST(compose::previewPointSize(index), "points");
}

void TestFontTag::colorAttribute_data() {
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pure red") << 255 << 0 << 0 << "color=#FF0000";
    // Three different channels show a swap of their order, and 10 must become 0A, two digits and
    // upper case. Unlike the size, the colour ends without a blank.
    QTest::newRow("leading zeros, upper case") << 10 << 128 << 192 << "color=#0A80C0";
    QTest::newRow("black") << 0 << 0 << 0 << "color=#000000";
    QTest::newRow("white") << 255 << 255 << 255 << "color=#FFFFFF";
    QTest::newRow("hex letters") << 0xab << 0xcd << 0xef << "color=#ABCDEF";
}

void TestFontTag::colorAttribute() {
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QTEST(compose::colorAttribute(red, green, blue), "expected");
}

// The expected tag is "<font ", the size, the colour, ">", the opening tags, the sample, the
// closing tags and "</font>". The blank after "font" stays even when nothing follows it, so an
// empty choice gives "<font >" and "size=4 " alone gives "<font size=4 >".
void TestFontTag::fontTag_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("expected");
    const QString s = QStringLiteral("見本だよ♪");
    QTest::newRow("nothing chosen") << ""
                                    << ""
                                    << "" << s << "<font >見本だよ♪</font>";
    // Code "0" must give the same tag as an empty code.
    QTest::newRow("ticked and cleared") << ""
                                        << ""
                                        << "0" << s << "<font >見本だよ♪</font>";
    QTest::newRow("size 4 bold") << "size=4 "
                                 << ""
                                 << "1" << s << "<font size=4 ><b>見本だよ♪</b></font>";
    QTest::newRow("size, red, bold, strike")
        << "size=4 "
        << "color=#FF0000"
        << "11" << s << "<font size=4 color=#FF0000><b><s>見本だよ♪</s></b></font>";
    QTest::newRow("red alone") << ""
                               << "color=#FF0000"
                               << "" << s << "<font color=#FF0000>見本だよ♪</font>";
    // An empty sample still yields the complete pair of tags, here and with a decoration in the
    // next row.
    QTest::newRow("empty sample") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "<font ></font>";
    QTest::newRow("empty sample bold") << ""
                                       << ""
                                       << "1"
                                       << ""
                                       << "<font ><b></b></font>";
    // The sample goes in as it is: its own tags, an entity and a bare "&" or "<" are not escaped.
    QTest::newRow("markup passed unchanged")
        << ""
        << ""
        << "17"
        << "<a href=\"x\">&amp;</a> & <"
        << "<font ><b><i><u><s><a href=\"x\">&amp;</a> & <</s></u></i></b></font>";
}

void TestFontTag::fontTag() {
    FontTagInput in;
    QFETCH(QString, size);
    QFETCH(QString, color);
    QFETCH(QString, code);
    QFETCH(QString, sample);
    in.sizeText = size;
    in.colorText = color;
    in.decorationCode = code;
    in.sample = sample;
    QTEST(compose::fontTag(in), "expected");
}

// The text ends before its first line break. For CRLF the carriage return must go too, a break at
// the very start leaves an empty result, and the Unicode paragraph separator U+2029 counts as a
// break like a line feed.
void TestFontTag::firstLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line") << "見本"
                              << "見本";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("LF") << "first\nsecond"
                        << "first";
    QTest::newRow("CRLF") << "first\r\nsecond"
                          << "first";
    QTest::newRow("empty first line") << "\nsecond"
                                      << "";
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << "a";
}

void TestFontTag::firstLine() {
    QFETCH(QString, text);
    QTEST(compose::firstLine(text), "expected");
}

// Runs the tests with a QCoreApplication, so they need no display. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestFontTag)
#include "test_FontTag.moc"
