// SPDX-License-Identifier: MIT
#include <compose/History.h>

#include <QtTest>

using namespace compose;

// Checks when two history entries count as the same and, from that, where a text is found in a
// list and whether it may be added. The sameEntry table sets the rule: letter case is ignored,
// other differences count. The later tables repeat cases of it through the search, the Enter key
// and the copied font tag, so a change to the comparison is likely to show in several tests at
// once.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void sameEntry_data();
    void sameEntry();
    void indexOfEntry_data();
    void indexOfEntry();
    void enterAdds_data();
    void enterAdds();
    void fontHistoryTakes_data();
    void fontHistoryTakes();
};

void TestHistory::sameEntry_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("identical") << "<b>abc</b>"
                               << "<b>abc</b>" << true;
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("ascii case") << "abc"
                                << "ABC" << true;
    QTest::newRow("tag case around japanese") << "<B>太字</B>"
                                              << "<b>太字</b>" << true;
    // Full-width Latin letters have upper and lower case of their own, so they match each other,
    // as Greek and Cyrillic pairs do. The rows after these show that case is the limit: width,
    // kana type, voicing marks and the kind of space still tell entries apart.
    QTest::newRow("full-width case pair") << "ＡＢＣ"
                                          << "ａｂｃ" << true;
    QTest::newRow("greek case pair") << "ΑΒΓ"
                                     << "αβγ" << true;
    QTest::newRow("cyrillic case pair") << "ДЖЯ"
                                        << "джя" << true;
    QTest::newRow("full-width against half-width") << "ＡＢＣ"
                                                   << "ABC" << false;
    QTest::newRow("full-width lower against half-width upper") << "ａｂｃ"
                                                               << "ABC" << false;
    QTest::newRow("full-width digit") << "１"
                                      << "1" << false;
    QTest::newRow("hiragana against katakana") << "あいう"
                                               << "アイウ" << false;
    QTest::newRow("katakana against half-width katakana") << "アイウ"
                                                          << "ｱｲｳ" << false;
    QTest::newRow("voiced kana against base") << "が"
                                              << "か" << false;
    QTest::newRow("ideographic space against space") << "a　b"
                                                     << "a b" << false;
    // Full case folding would turn the sharp s into "ss" and make these equal; the comparison must
    // not go that far.
    QTest::newRow("sharp s against ss") << "ß"
                                        << "ss" << false;
    QTest::newRow("trailing space") << "abc "
                                    << "abc" << false;
    QTest::newRow("prefix only") << "abc"
                                 << "abcd" << false;
    QTest::newRow("empty against text") << ""
                                        << "a" << false;
    // Some language-aware collations pass over hyphens, so a comparison built on one could fail
    // here.
    QTest::newRow("hyphen is not ignored") << "co-op"
                                           << "coop" << false;
}

void TestHistory::sameEntry() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(compose::sameEntry(a, b), same);
    // The arguments are swapped to require the same answer in both directions.
    QCOMPARE(compose::sameEntry(b, a), same);
}

void TestHistory::indexOfEntry_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");

    QTest::newRow("empty list") << QStringList{} << "abc" << -1;
    QTest::newRow("not held") << QStringList{"x", "y"} << "abc" << -1;
    QTest::newRow("last entry") << QStringList{"x", "y", "abc"} << "abc" << 2;
    QTest::newRow("other case") << QStringList{"x", "ABC"} << "abc" << 1;
    // A loaded list may already hold entries that differ in case alone. The search returns the
    // first in list order: "aBC" matches at 1, 2 and 3, and 1 is expected.
    QTest::newRow("first of loaded duplicates")
        << QStringList{"x", "Abc", "ABC", "abc"} << "aBC" << 1;
    QTest::newRow("width differs only") << QStringList{"ＡＢＣ"} << "ABC" << -1;
    // Empty text is looked up like other text, so it is found when the list holds an empty entry.
    QTest::newRow("empty text held") << QStringList{"a", ""} << "" << 1;
}

void TestHistory::indexOfEntry() {
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    QFETCH(int, index);
    QCOMPARE(compose::indexOfEntry(entries, text), index);
    // Ties the yes-or-no question to the search: held means an index of 0 or more, and -1 means
    // not held.
    QCOMPARE(holdsEntry(entries, text), index >= 0);
}

// A text is added when three things hold together: the key is Enter, the text is not empty, and no
// entry equals it with case ignored.
void TestHistory::enterAdds_data() {
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("adds");

    // Character 13, the carriage return. A line feed, character 10, has its own row below and must
    // not add.
    const QChar enter(13);
    QTest::newRow("enter on new text") << enter << "http://a/" << QStringList{"x"} << true;
    QTest::newRow("enter on empty list") << enter << "a" << QStringList{} << true;
    QTest::newRow("enter on empty text") << enter << "" << QStringList{} << false;
    QTest::newRow("enter on held text") << enter << "a" << QStringList{"a"} << false;
    QTest::newRow("enter on held text other case")
        << enter << "HTTP://A/" << QStringList{"http://a/"} << false;
    QTest::newRow("enter against loaded duplicates")
        << enter << "abc" << QStringList{"ABC", "Abc"} << false;
    // The full-width letter is another entry than the plain "a", so it is added although the two
    // look alike.
    QTest::newRow("enter on width variant") << enter << "ａ" << QStringList{"a"} << true;
    QTest::newRow("line feed is not enter") << QChar(10) << "a" << QStringList{} << false;
    QTest::newRow("letter key") << QChar(u'a') << "a" << QStringList{} << false;
    QTest::newRow("escape key") << QChar(27) << "a" << QStringList{} << false;
    QTest::newRow("null key") << QChar() << "a" << QStringList{} << false;
}

void TestHistory::enterAdds() {
    QFETCH(QChar, key);
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(bool, adds);
    QCOMPARE(compose::enterAdds(key, text, entries), adds);
}

// Here the option stands in for the key: a copied tag is taken when the option is ticked, the tag
// is not empty and the list does not hold it yet in any letter case.
void TestHistory::fontHistoryTakes_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("takes");

    // Held as a QString so that the rows can use the same text as the copy and, in the "same tag
    // again" row, as the entry already in the list.
    const QString tag = "<font size=4 ><b>見本だよ♪</b></font>";
    QTest::newRow("new tag") << true << tag << QStringList{} << true;
    QTest::newRow("option cleared") << false << tag << QStringList{} << false;
    QTest::newRow("empty copy") << true << "" << QStringList{} << false;
    QTest::newRow("same tag again") << true << tag << QStringList{tag} << false;
    QTest::newRow("other case") << true << "abc" << QStringList{"ABC"} << false;
    QTest::newRow("different tag") << true << tag << QStringList{"<font size=3 ></font>"} << true;
}

void TestHistory::fontHistoryTakes() {
    QFETCH(bool, ticked);
    QFETCH(QString, copied);
    QFETCH(QStringList, entries);
    QFETCH(bool, takes);
    QCOMPARE(compose::fontHistoryTakes(ticked, copied, entries), takes);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "test_History.moc"
