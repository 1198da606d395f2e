// SPDX-License-Identifier: MIT
// The session's end reaches the event loop as a signal of the object, never in the handler.
#include <platform/SessionEnd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs work in a child process and returns how it ended, as waitpid() says. The ending is for the
// whole process and cannot be undone, so it is tried in a child.
int inChild(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Serves the child's event loop for ms milliseconds.
void serveFor(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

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

    // Once the program ends on a request, further requests are neither answered nor do they end
    // it before its time, also once the object is gone (the clipboard's keeper starts then).
    void furtherRequestsWaitForTheEnd_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void furtherRequestsWaitForTheEnd() {
        QFETCH(int, signal);
        const int status = inChild([signal] {
            int requests = 0;
            {
                platform::SessionEnd end;
                QObject::connect(&end, &platform::SessionEnd::requested, [&](int) {
                    ++requests;
                    end.endWithin(10);
                });
                std::raise(signal);
                serveFor(200);
                for (int i = 0; i < 20; ++i)
                    std::raise(signal);
                serveFor(200);
            }
            for (int i = 0; i < 20; ++i)
                std::raise(signal);
            return requests;
        });
        QVERIFY2(WIFEXITED(status), "a further signal ended the process");
        QCOMPARE(WEXITSTATUS(status), 1); // the first request, and no other
    }

    // The ending has its deadline: past it the process is gone, whatever it is doing.
    void theEndingHasADeadline() {
        QElapsedTimer clock;
        clock.start();
        const int status = inChild([] {
            platform::SessionEnd end;
            end.endWithin(1);
            for (int i = 0; i < 50; ++i)
                ::usleep(100 * 1000); // an ending that hangs
            return 0;
        });
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGALRM);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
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
