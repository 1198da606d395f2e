// SPDX-License-Identifier: MIT
// The reads and writes that go on after interruptions: against a scripted step, and against real
// pipes and sockets whose blocking calls a signal without SA_RESTART breaks into.
#include <platform/posix/Io.h>

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform::posix;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

void noteSignal(int) {}

// While it lives, SIGUSR1 interrupts a blocking call of the thread that made it (no SA_RESTART),
// sent again and again from a second thread until then() has run after the first signals.
class Interruptions {
public:
    explicit Interruptions(std::function<void()> then) {
        struct sigaction action = {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &old_);
        const pthread_t target = pthread_self();
        thread_ = std::thread([this, target, then = std::move(then)] {
            for (int i = 0; i < 20; ++i) {
                pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            then();
            while (!stop_) {
                pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Interruptions() {
        stop_ = true;
        thread_.join();
        sigaction(SIGUSR1, &old_, nullptr);
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

private:
    struct sigaction old_ = {};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Both ends of a pipe, closed at the end.
struct Pipe {
    Pipe() { QVERIFY(::pipe2(fds, O_CLOEXEC) == 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fds[0] >= 0)
            ::close(std::exchange(fds[0], -1));
    }
    void closeWrite() {
        if (fds[1] >= 0)
            ::close(std::exchange(fds[1], -1));
    }
    int fds[2] = {-1, -1};
};

std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char('a' + i * 7 % 26);
    return bytes;
}

} // namespace

class TestIo : public QObject {
    Q_OBJECT

private slots:
    // Each number is what one step gives: a count of bytes (at most what is left), 0 for the end,
    // -1 for a failure, -2 for an interruption (-1 with EINTR).
    void wholeGoesOnAfterShortCountsAndInterruptions_data() {
        QTest::addColumn<std::vector<int>>("steps");
        QTest::addColumn<qlonglong>("result");
        QTest::addColumn<int>("calls");
        QTest::newRow("all at once") << std::vector<int>{10} << 10LL << 1;
        QTest::newRow("short counts") << std::vector<int>{3, 3, 3, 1} << 10LL << 4;
        QTest::newRow("interrupted first") << std::vector<int>{-2, -2, 10} << 10LL << 3;
        QTest::newRow("interrupted between") << std::vector<int>{4, -2, 6} << 10LL << 3;
        QTest::newRow("end on the way") << std::vector<int>{4, 0} << 4LL << 2;
        QTest::newRow("end at once") << std::vector<int>{0} << 0LL << 1;
        QTest::newRow("failure after a part") << std::vector<int>{4, -1} << -1LL << 2;
        QTest::newRow("failure after interruptions") << std::vector<int>{-2, -1} << -1LL << 2;
    }
    void wholeGoesOnAfterShortCountsAndInterruptions() {
        QFETCH(std::vector<int>, steps);
        QFETCH(qlonglong, result);
        QFETCH(int, calls);
        char data[10];
        size_t next = 0;
        size_t expectedDone = 0;
        bool inOrder = true;
        const ssize_t got = whole(data, sizeof data, [&](char* p, size_t left, size_t done) {
            inOrder =
                inOrder && p == data + done && left == sizeof data - done && done == expectedDone;
            const int step = next < steps.size() ? steps[next] : 0;
            ++next;
            errno = step == -2 ? EINTR : EBADF;
            if (step < 0)
                return ssize_t(-1);
            expectedDone += size_t(step);
            return ssize_t(step);
        });
        QCOMPARE(qlonglong(got), result);
        QCOMPARE(int(next), calls);
        QVERIFY(inOrder);
        if (result < 0)
            QCOMPARE(errno, EBADF);
    }

    // A write that ends early took no bytes of a part still to go: no reason of the system's is
    // left in errno then, so it says an input/output error instead of an earlier call's.
    void allWrittenTellsAShortWriteAsAnError_data() {
        QTest::addColumn<qlonglong>("done");
        QTest::addColumn<qlonglong>("asked");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("error");
        QTest::newRow("all") << 10LL << 10LL << true << 0;
        QTest::newRow("nothing asked") << 0LL << 0LL << true << 0;
        QTest::newRow("a part") << 4LL << 10LL << false << EIO;
        QTest::newRow("nothing taken") << 0LL << 10LL << false << EIO;
        QTest::newRow("failed") << -1LL << 10LL << false << ENOSPC;
    }
    void allWrittenTellsAShortWriteAsAnError() {
        QFETCH(qlonglong, done);
        QFETCH(qlonglong, asked);
        QFETCH(bool, written);
        QFETCH(int, error);
        errno = done < 0 ? ENOSPC : 0;
        QCOMPARE(allWritten(ssize_t(done), size_t(asked)), written);
        QCOMPARE(errno, error);
    }

    void readSomeGoesOnAfterInterruptions() {
        Pipe pipe;
        char into[16] = {};
        {
            // The setup does break into a plain read.
            Interruptions interruptions([] {});
            QCOMPARE(::read(pipe.fds[0], into, sizeof into), ssize_t(-1));
            QCOMPARE(errno, EINTR);
        }
        const int writeEnd = pipe.fds[1];
        std::atomic<ssize_t> sent{0};
        ssize_t got = 0;
        {
            Interruptions interruptions([&] { sent = ::write(writeEnd, "hello", 5); });
            got = readSome(pipe.fds[0], into, sizeof into);
        }
        QCOMPARE(ssize_t(sent), ssize_t(5));
        QCOMPARE(got, ssize_t(5));
        QCOMPARE(QByteArray(into, 5), QByteArray("hello"));
    }

    void receiveSomeGoesOnAfterInterruptions() {
        int pair[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        const int other = pair[1];
        char into[16] = {};
        std::atomic<ssize_t> sent{0};
        ssize_t got = 0;
        {
            Interruptions interruptions([&] { sent = sendSome(other, "ping", 4, MSG_NOSIGNAL); });
            got = receiveSome(pair[0], into, sizeof into, 0);
        }
        ::close(pair[0]);
        ::close(pair[1]);
        QCOMPARE(ssize_t(sent), ssize_t(4));
        QCOMPARE(got, ssize_t(4));
        QCOMPARE(QByteArray(into, 4), QByteArray("ping"));
    }

    // A pipe holds far less than this, so the write blocks; an interruption then ends it with a
    // part of the bytes taken, and the rest must follow in order.
    void writeAllGivesEveryByteAfterInterruptions() {
        Pipe pipe;
        const std::string bytes = pattern(4 * 1024 * 1024);
        std::string got;
        std::atomic<bool> reading{false};
        const int readEnd = pipe.fds[0];
        std::thread reader([&] {
            while (!reading)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            char chunk[4096];
            for (;;) {
                const ssize_t n = readSome(readEnd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                got.append(chunk, size_t(n));
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        bool written = false;
        {
            Interruptions interruptions([&reading] { reading = true; });
            written = writeAll(pipe.fds[1], bytes.data(), bytes.size());
        }
        pipe.closeWrite();
        reader.join();
        QVERIFY(written);
        QCOMPARE(got.size(), bytes.size());
        QVERIFY(got == bytes);
    }

    void writeAllFailsWithTheReasonWhenNobodyReads() {
        Pipe pipe;
        pipe.closeRead();
        const auto old = std::signal(SIGPIPE, SIG_IGN);
        errno = 0;
        const bool written = writeAll(pipe.fds[1], "lost", 4);
        const int error = errno;
        std::signal(SIGPIPE, old);
        QVERIFY(!written);
        QCOMPARE(error, EPIPE);
    }

    void atAnOffset() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("file")));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(writeAll(fd, "0123456789", 10));
        QVERIFY(writeAllAt(fd, "abc", 3, 4));
        char into[20] = {};
        // All that was asked for, from the offset on; the rest only up to the end.
        QCOMPARE(readAllAt(fd, into, 4, 2), ssize_t(4));
        QCOMPARE(QByteArray(into, 4), QByteArray("23ab"));
        QCOMPARE(readAllAt(fd, into, sizeof into, 5), ssize_t(5));
        QCOMPARE(QByteArray(into, 5), QByteArray("bc789"));
        QCOMPARE(readAllAt(fd, into, sizeof into, 10), ssize_t(0));
        // The file offset is the plain write's, untouched by the ones at an offset.
        QVERIFY(writeAll(fd, "!", 1));
        QCOMPARE(readAllAt(fd, into, sizeof into, 0), ssize_t(11));
        QCOMPARE(QByteArray(into, 11), QByteArray("0123abc789!"));
        ::close(fd);

        const int readOnly = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(readOnly >= 0);
        errno = 0;
        QVERIFY(!writeAllAt(readOnly, "x", 1, 0));
        QCOMPARE(errno, EBADF);
        ::close(readOnly);

        Pipe pipe;
        errno = 0;
        QCOMPARE(readAllAt(pipe.fds[0], into, 1, 0), ssize_t(-1));
        QCOMPARE(errno, ESPIPE);
    }
};

QTEST_GUILESS_MAIN(TestIo)
#include "test_Io.moc"
