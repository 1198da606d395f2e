// SPDX-License-Identifier: MIT
// The detached process that keeps working once its starter has ended: what it keeps of the
// starter (nothing but its report), and how the starter learns of it.
#include <platform/x11/Detached.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int waitMs = 10000;

// The file an exit handler of the starter writes when it runs in another process.
std::string exitMark;
pid_t starter = 0;

void markForeignExit() {
    if (getpid() != starter && !exitMark.empty())
        if (FILE* file = std::fopen(exitMark.c_str(), "w"))
            std::fclose(file);
}

void ignoreSignal(int) {}

// What the detached process finds about itself, as "key=value" lines.
void describeSelf(int report) {
    std::string facts;
    const auto add = [&facts](const char* key, const std::string& value) {
        facts += std::string(key) + '=' + value + '\n';
    };
    add("pid", std::to_string(getpid()));
    add("sid", std::to_string(getsid(0)));
    add("pgid", std::to_string(getpgrp()));
    char folder[4096] = {};
    add("cwd", getcwd(folder, sizeof folder) ? folder : "?");
    std::string open;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                open += std::string(entry->d_name) + ' ';
        closedir(dir);
    }
    add("fds", open);
    add("report", std::to_string(report));
    for (int fd = 0; fd <= 2; ++fd) {
        char target[256] = {};
        const ssize_t n =
            readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        add(("fd" + std::to_string(fd)).c_str(), n > 0 ? target : "?");
    }
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    add("usr1blocked", sigismember(&blocked, SIGUSR1) ? "yes" : "no");
    struct sigaction term = {};
    sigaction(SIGTERM, nullptr, &term);
    add("term", term.sa_handler == SIG_DFL ? "default" : "other");
    struct sigaction pipe = {};
    sigaction(SIGPIPE, nullptr, &pipe);
    add("pipe", pipe.sa_handler == SIG_IGN ? "ignored" : "other");
    platform::x11::sendReport(report, facts);
}

QMap<QByteArray, QByteArray> factsOf(const std::string& reply) {
    QMap<QByteArray, QByteArray> facts;
    for (const QByteArray& line : QByteArray::fromStdString(reply).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            facts.insert(line.left(equals), line.mid(equals + 1));
    }
    return facts;
}

} // namespace

class TestDetached : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        starter = getpid();
        exitMark =
            QFile::encodeName(folder_.filePath(QStringLiteral("exit-handler-ran"))).toStdString();
        std::atexit(markForeignExit);
    }

    // The process keeps nothing of its starter: no session, no folder, no signal handling, no
    // descriptor but the report's, no exit handler; and it goes on after the starter has heard
    // from it, a process the starter need not collect.
    void keepsNothingOfTheStarter() {
        // What a starter may hold: an inherited descriptor, a blocked signal, a handler.
        const int leak = open("/dev/null", O_RDONLY);
        QVERIFY(leak >= 0);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigset_t before;
        sigprocmask(SIG_BLOCK, &usr1, &before);
        struct sigaction handler = {};
        handler.sa_handler = ignoreSignal;
        struct sigaction formerTerm = {};
        sigaction(SIGTERM, &handler, &formerTerm);

        std::string reply;
        std::string error;
        const bool reported = platform::x11::startDetached(
            [](int report) {
                describeSelf(report);
                // Alive a while after the report, for the starter to look at.
                sleep(2);
            },
            waitMs, &reply, &error);

        sigaction(SIGTERM, &formerTerm, nullptr);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        close(leak);
        QVERIFY2(reported, error.c_str());

        const QMap<QByteArray, QByteArray> facts = factsOf(reply);
        const pid_t pid = facts.value("pid").toInt();
        QVERIFY(pid > 0);
        QVERIFY(pid != getpid());
        QVERIFY(facts.value("sid").toInt() != getsid(0));
        QVERIFY2(facts.value("sid").toInt() != pid, "it does not lead its session");
        QCOMPARE(facts.value("cwd"), QByteArray("/"));
        QCOMPARE(facts.value("fds").trimmed(), "0 1 2 " + facts.value("report"));
        for (const char* fd : {"fd0", "fd1", "fd2"})
            QCOMPARE(facts.value(fd), QByteArray("/dev/null"));
        QCOMPARE(facts.value("usr1blocked"), QByteArray("no"));
        QCOMPARE(facts.value("term"), QByteArray("default"));
        QCOMPARE(facts.value("pipe"), QByteArray("ignored"));

        // Still running after its report, and no child of the starter's.
        QCOMPARE(kill(pid, 0), 0);
        QCOMPARE(waitpid(pid, nullptr, WNOHANG), -1);
        QCOMPARE(errno, ECHILD);
        QTRY_VERIFY_WITH_TIMEOUT(kill(pid, 0) != 0, waitMs);
        QVERIFY2(!QFile::exists(QString::fromStdString(exitMark)),
                 "the starter's exit handler ran in the detached process");
    }

    // Without a report the starter learns why, and waits no longer than it said.
    void saysWhyNoReportCame_data() {
        QTest::addColumn<int>("sleepMs");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("the work ends without reporting")
            << 0 << waitMs << QByteArray("the process ended without a report");
        QTest::newRow("the report comes too late")
            << 3000 << 300 << QByteArray("no report within 300 ms");
    }

    void saysWhyNoReportCame() {
        QFETCH(int, sleepMs);
        QFETCH(int, waitMs);
        QFETCH(QByteArray, error);
        std::string reply;
        std::string why;
        QElapsedTimer timer;
        timer.start();
        const bool reported = platform::x11::startDetached(
            [sleepMs](int report) {
                if (sleepMs == 0)
                    return;
                usleep(useconds_t(sleepMs) * 1000);
                platform::x11::sendReport(report, "late");
            },
            waitMs, &reply, &why);
        QVERIFY(!reported);
        QCOMPARE(QByteArray::fromStdString(why), error);
        QVERIFY(timer.elapsed() < 2500);
    }
};

QTEST_GUILESS_MAIN(TestDetached)
#include "test_Detached.moc"
