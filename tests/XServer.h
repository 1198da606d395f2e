// SPDX-License-Identifier: MIT
#pragma once
// A private X server (Xvfb) for the tests of the program's X11 side.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace fixtures {

class XServer {
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb with extra arguments on a display number of its choosing; false when there is
    // no Xvfb or it did not come up within waitMs.
    bool start(const QStringList& extra, int waitMs) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        QStringList arguments{"-displayfd", "1", "-nolisten", "tcp", "-noreset"};
        arguments << extra << QStringList{"-screen", "0", "64x64x24"};
        process_.start(xvfb, arguments);
        if (!process_.waitForStarted(waitMs))
            return false;
        QDeadlineTimer deadline(waitMs);
        while (!process_.canReadLine() && !deadline.hasExpired())
            process_.waitForReadyRead(100);
        const QByteArray number = process_.readLine().trimmed();
        if (number.isEmpty())
            return false;
        display_ = ":" + number;
        return true;
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(10000);
    }

    // The display's name, such as ":5".
    QByteArray display() const { return display_; }

private:
    QProcess process_;
    QByteArray display_;
};

} // namespace fixtures
