// SPDX-License-Identifier: MIT
// The lists a store last read or wrote: an entry counts as unchanged only when it is the text
// remembered, however the caller came by it.

#include <settings/KnownLists.h>
#include <settings/text/Blocks.h>

#include <QTest>

using settings::KnownList;
using settings::KnownLists;

namespace {

enum class Change { None, InPlace, RawStart, EqualCopy, Swap };

// A list as the store reads one: its entries share blocks of memory, and the blocks are left.
QStringList readList(const QStringList& texts) {
    settings::text::TextBlocks blocks;
    QStringList list;
    for (const QString& text : texts)
        list.append(blocks.take(text));
    return list;
}

void change(QStringList& list, Change what) {
    switch (what) {
    case Change::None:
        break;
    case Change::InPlace:
        list[0][0] = u'X';
        break;
    case Change::RawStart:
        list[0] = QString::fromRawData(list[0].constData(), 1);
        break;
    case Change::EqualCopy:
        list[0] = QString(list[0].constData(), list[0].size());
        break;
    case Change::Swap:
        list.swapItemsAt(0, 1);
        break;
    }
}

} // namespace

class TestKnownLists : public QObject {
    Q_OBJECT
private slots:
    // Which entries hold as remembered after the caller's change: a list read is told by where
    // its texts lie (an equal copy counts as changed, which costs only a write), a list written
    // by its texts.
    void holdsAfterAChange_data() {
        QTest::addColumn<bool>("asRead");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("change");
        QTest::addColumn<QList<bool>>("holds");
        const QStringList two{"ab", "cd"};
        QTest::newRow("read, unchanged") << true << two << int(Change::None) << QList{true, true};
        QTest::newRow("read, the only entry in place")
            << true << QStringList{"ab"} << int(Change::InPlace) << QList{false};
        QTest::newRow("read, a raw view of an entry's start")
            << true << two << int(Change::RawStart) << QList{false, true};
        QTest::newRow("read, an equal copy")
            << true << two << int(Change::EqualCopy) << QList{false, true};
        QTest::newRow("read, swapped") << true << two << int(Change::Swap) << QList{false, false};
        QTest::newRow("read, empty entries")
            << true << QStringList{"", ""} << int(Change::None) << QList{true, true};
        QTest::newRow("written, unchanged")
            << false << two << int(Change::None) << QList{true, true};
        QTest::newRow("written, an equal copy")
            << false << two << int(Change::EqualCopy) << QList{true, true};
        QTest::newRow("written, the only entry in place")
            << false << QStringList{"ab"} << int(Change::InPlace) << QList{false};
        QTest::newRow("written, swapped")
            << false << two << int(Change::Swap) << QList{false, false};
    }
    void holdsAfterAChange() {
        QFETCH(bool, asRead);
        QFETCH(QStringList, texts);
        QFETCH(int, change);
        QFETCH(QList<bool>, holds);
        QStringList list = asRead ? readList(texts) : QStringList(texts);
        KnownLists known;
        if (asRead)
            known.read("S", "L", fnNone, 7, list);
        else
            known.written("S", "L", fnNone, 7, list);
        ::change(list, Change(change));
        const KnownList* k = known.find("S", "L", fnNone, 7);
        QVERIFY(k);
        for (int i = 0; i < holds.size(); ++i)
            QCOMPARE(k->holds(i, list.at(i)), holds.at(i));
        QVERIFY(!k->holds(holds.size(), QString()));
    }

    // A list with an entry whose text the store does not own (a raw text) is known by its
    // values: where a text lies tells nothing of a text that is not held.
    void rawEntriesAreKnownByValue() {
        static const QChar raw[] = {u'a', u'b'};
        QStringList list{QString::fromRawData(raw, 2), QStringLiteral("cd")};
        KnownLists known;
        known.read("S", "L", fnNone, 7, list);
        const KnownList* k = known.find("S", "L", fnNone, 7);
        QVERIFY(k);
        QVERIFY(k->holds(0, QStringLiteral("ab")));
        QVERIFY(!k->holds(0, QStringLiteral("zb")));
        QVERIFY(k->holds(1, QString(list.at(1).constData(), 2)));
    }

    // Known only under the fence and the generation it was known at, and until forgotten.
    void foundOnlyAsKnown_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("fence");
        QTest::addColumn<quint64>("generation");
        QTest::addColumn<bool>("forgotten");
        QTest::addColumn<bool>("found");
        QTest::newRow("as known") << "L" << int(fnNone) << quint64(7) << false << true;
        QTest::newRow("another key") << "M" << int(fnNone) << quint64(7) << false << false;
        QTest::newRow("another fence") << "L" << int(fnParenthesis) << quint64(7) << false << false;
        QTest::newRow("another generation") << "L" << int(fnNone) << quint64(8) << false << false;
        QTest::newRow("forgotten") << "L" << int(fnNone) << quint64(7) << true << false;
    }
    void foundOnlyAsKnown() {
        QFETCH(QString, key);
        QFETCH(int, fence);
        QFETCH(quint64, generation);
        QFETCH(bool, forgotten);
        QFETCH(bool, found);
        KnownLists known;
        known.written("S", "L", fnNone, 7, {"a"});
        known.written("S", "N", fnNone, 7, {"b"});
        if (forgotten)
            known.forget("S", "L");
        QCOMPARE(known.find("S", key, TIniStoreFence(fence), generation) != nullptr, found);
        QVERIFY(known.find("S", "N", fnNone, 7));
    }

    // A list written is the very one only while it is not changed.
    void writtenListIsTheVeryOne() {
        QStringList list{"a", "b"};
        KnownLists known;
        known.written("S", "L", fnNone, 7, list);
        const KnownList* k = known.find("S", "L", fnNone, 7);
        QVERIFY(k->isWritten(list));
        QVERIFY(!k->isWritten(QStringList{"a", "b"}));
        list[1] = QStringLiteral("c");
        QVERIFY(!k->isWritten(list));
    }
};

QTEST_APPLESS_MAIN(TestKnownLists)
#include "test_KnownLists.moc"
