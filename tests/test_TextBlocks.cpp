// SPDX-License-Identifier: MIT
// Strings that share blocks of memory: each one behaves as a string of its own, whatever is done
// to the others or to the blocks that made them.

#include <settings/text/Blocks.h>

#include <QStringList>
#include <QTest>

class TestTextBlocks : public QObject {
    Q_OBJECT
private slots:
    // Texts of every length, blocks filled and left: each string gives back its text, ended as
    // a string's data is.
    void takeGivesTheText_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << 0 << 3;
        QTest::newRow("one unit") << 1 << 500;
        QTest::newRow("short, many blocks") << 45 << 20000;
        QTest::newRow("longer than a block") << 70000 << 3;
    }
    void takeGivesTheText() {
        QFETCH(int, length);
        QFETCH(int, count);
        QStringList texts;
        QStringList taken;
        {
            settings::text::TextBlocks blocks;
            for (int i = 0; i < count; ++i) {
                QString text(length, QChar(u'a' + i % 26));
                if (length > 0)
                    text[length - 1] = QChar(0x3042 + i % 50);
                texts << text;
                taken << blocks.take(text);
            }
        }
        for (int i = 0; i < count; ++i) {
            QCOMPARE(taken.at(i), texts.at(i));
            QCOMPARE(taken.at(i).isNull(), texts.at(i).isNull());
            QCOMPARE(taken.at(i).utf16()[length], u'\0');
        }
    }

    // A change to one string, in place or growing, leaves its neighbours in the block as they
    // were; so does one string's end.
    void stringsStayApart() {
        QStringList taken;
        {
            settings::text::TextBlocks blocks;
            for (const char* text : {"first", "second", "third"})
                taken << blocks.take(QString::fromLatin1(text));
        }
        taken[1][0] = u'S';
        taken[0] += QStringLiteral(" and more than the block had room for after it");
        taken[2].append(u'!');
        QCOMPARE(taken, QStringList({QStringLiteral("first and more than the block had room for "
                                                    "after it"),
                                     QStringLiteral("Second"), QStringLiteral("third!")}));
        QString last = taken.takeLast();
        taken.clear();
        last.append(QStringLiteral(" alone"));
        QCOMPARE(last, QStringLiteral("third! alone"));
    }

    // A text as long as a block is never held twice: given as a string, that string is taken
    // itself; a shorter one is copied into the block.
    void longTextIsTakenItself() {
        settings::text::TextBlocks blocks;
        QString longText(1 << 20, u'a');
        const QChar* const where = longText.constData();
        const QString taken = blocks.take(std::move(longText));
        QCOMPARE(taken.constData(), where);
        QCOMPARE(taken.size(), 1 << 20);
        QString shortText = QStringLiteral("short");
        const QChar* const room = shortText.constData();
        const QString copy = blocks.take(std::move(shortText));
        QCOMPARE(copy, QStringLiteral("short"));
        QVERIFY(copy.constData() != room);
    }

    // The one string left of a block may grow there: the units after it were its neighbours'.
    void lastStringGrows() {
        QString kept;
        {
            settings::text::TextBlocks blocks;
            QStringList others;
            kept = blocks.take(u"kept");
            for (int i = 0; i < 10; ++i)
                others << blocks.take(QString(i + 1, u'x'));
        }
        for (int i = 0; i < 1000; ++i)
            kept.append(u'k');
        QCOMPARE(kept.size(), 1004);
        QVERIFY(kept.startsWith(u"kept"));
    }
};

QTEST_GUILESS_MAIN(TestTextBlocks)
#include "test_TextBlocks.moc"
