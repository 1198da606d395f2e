// SPDX-License-Identifier: MIT
// The session's end reaches the event loop as a signal of the object, never in the handler.
#include <platform/SessionEnd.h>

#include <QSignalSpy>
#include <QTest>
#include <csignal>

class TestSessionEnd : public QObject {
    Q_OBJECT

private slots:
    void signalArrivesOnTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (logout, shutdown)") << int(SIGTERM);
        QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }
    void signalArrivesOnTheEventLoop() {
        QFETCH(int, signal);
        platform::SessionEnd end;
        QSignalSpy spy(&end, &platform::SessionEnd::requested);
        QCOMPARE(std::raise(signal), 0); // the process lives on: the signal is taken over
        QCOMPARE(spy.size(), 0);         // nothing happens inside the handler
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), signal);
    }

    // More signals than the pipe holds never block the handler, and still make a request.
    void aFloodOfSignalsNeverBlocks() {
        platform::SessionEnd end;
        QSignalSpy spy(&end, &platform::SessionEnd::requested);
        for (int i = 0; i < 100000; ++i)
            std::raise(SIGTERM);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.first().first().toInt(), int(SIGTERM));
    }

    // Once the object is gone the signals have their default action again.
    void defaultsComeBack() {
        delete new platform::SessionEnd;
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction now = {};
            QCOMPARE(::sigaction(signal, nullptr, &now), 0);
            QVERIFY(now.sa_handler == SIG_DFL);
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "test_SessionEnd.moc"
