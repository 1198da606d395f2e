// SPDX-License-Identifier: MIT
#include <compose/LinkTag.h>

#include <QtTest>

// Checks the exact anchor text that compose::webLink and compose::mailLink build from one address.
// Qt Test runs links() once for each row of links_data(), matching the two by the _data suffix.
// Both functions get the same address in each row, so a row also shows how they differ: only the
// mail form gains a mailto: prefix.
class TestLinkTag : public QObject {
    Q_OBJECT
private slots:
    void links_data();
    void links();
};

void TestLinkTag::links_data() {
    // Column names and types must match the QFETCH calls in links(); a bare string literal
    // streamed into a row is stored as a QString.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("mail");

    QTest::newRow("empty") << ""
                           << R"(<a href=""></a>)"
                           << R"(<a href="mailto:"></a>)";
    QTest::newRow("full web address") << "http://example.com/"
                                      << R"(<a href="http://example.com/"></a>)"
                                      << R"(<a href="mailto:http://example.com/"></a>)";
    QTest::newRow("no scheme added") << "index.html"
                                     << R"(<a href="index.html"></a>)"
                                     << R"(<a href="mailto:index.html"></a>)";
    QTest::newRow("mail address") << "me@example.jp"
                                  << R"(<a href="me@example.jp"></a>)"
                                  << R"(<a href="mailto:me@example.jp"></a>)";
    QTest::newRow("mailto kept twice") << "mailto:me@example.jp"
                                       << R"(<a href="mailto:me@example.jp"></a>)"
                                       << R"(<a href="mailto:mailto:me@example.jp"></a>)";
    // The outer spaces and the inner quote pass through unescaped, even though that quote ends the
    // href value early in HTML.
    QTest::newRow("quote and spaces unchanged") << R"( a"b c )"
                                                << R"(<a href=" a"b c "></a>)"
                                                << R"(<a href="mailto: a"b c "></a>)";
    QTest::newRow("markup unchanged") << "<x>&amp;"
                                      << R"(<a href="<x>&amp;"></a>)"
                                      << R"(<a href="mailto:<x>&amp;"></a>)";
    QTest::newRow("japanese") << "http://例え.jp/ページ"
                              << R"(<a href="http://例え.jp/ページ"></a>)"
                              << R"(<a href="mailto:http://例え.jp/ページ"></a>)";
}

void TestLinkTag::links() {
    QFETCH(QString, address);
    QFETCH(QString, web);
    QFETCH(QString, mail);
    // A failed QCOMPARE returns at once, so the mail form goes unchecked for that row.
    QCOMPARE(compose::webLink(address), web);
    QCOMPARE(compose::mailLink(address), mail);
}

QTEST_GUILESS_MAIN(TestLinkTag)
#include "test_LinkTag.moc"
