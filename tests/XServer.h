// SPDX-License-Identifier: MIT
#pragma once
// A private X server (Xvfb) for the tests of the program's X11 side. The display is chosen as
// tools/lib/xserver.sh chooses it for the scripts: at random above the numbers that desktops,
// Xwayland and remote sessions take, and only where no server holds its lock file or socket.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

namespace fixtures {

class XServer {
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // A display number that no server holds: neither its lock file nor its socket is there; -1
    // when none was found.
    static int freeDisplay() {
        for (int i = 0; i < 200; ++i) {
            const int n = 100 + int(QRandomGenerator::global()->bounded(900));
            const QByteArray number = QByteArray::number(n);
            if (!QFile::exists(QString::fromLatin1("/tmp/.X" + number + "-lock")) &&
                !QFile::exists(QString::fromLatin1("/tmp/.X11-unix/X" + number)))
                return n;
        }
        return -1;
    }

    // Starts Xvfb with extra arguments on a free display; false when there is no Xvfb or it did
    // not come up within waitMs. A number taken between the check and the start (the lock is the
    // server's own, so only one of two takes it) is tried again with another one.
    bool start(const QStringList& extra, int waitMs) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int number = freeDisplay();
            if (number < 0)
                return false;
            if (startOn(xvfb, number, extra, waitMs))
                return true;
            stop();
        }
        return false;
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(10000);
    }

    // The display's name, such as ":105".
    QByteArray display() const { return display_; }

private:
    // Xvfb writes the display's number to descriptor 1 once it accepts connections.
    bool startOn(const QString& xvfb, int number, const QStringList& extra, int waitMs) {
        QStringList arguments{
            QStringLiteral(":%1").arg(number), "-displayfd", "1", "-nolisten", "tcp", "-noreset"};
        arguments << extra << QStringList{"-screen", "0", "64x64x24"};
        process_.start(xvfb, arguments);
        if (!process_.waitForStarted(waitMs))
            return false;
        QDeadlineTimer deadline(waitMs);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() == QProcess::Running)
            process_.waitForReadyRead(100);
        const QByteArray told = process_.readLine().trimmed();
        if (told != QByteArray::number(number))
            return false;
        display_ = ":" + told;
        return true;
    }

    QProcess process_;
    QByteArray display_;
};

} // namespace fixtures
