// SPDX-License-Identifier: MIT
#pragma once
// The ways a session ends the program from outside: SIGTERM (logout, shutdown), SIGHUP (a closed
// terminal) and SIGINT (Ctrl+C). Each arrives on the event loop as requested(); the signal
// handler itself only writes the signal's number to a pipe, which is all it may safely do.

#include <QObject>

class QSocketNotifier;

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Takes the three signals over for as long as it lives; one object at a time.
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

signals:
    void requested(int signal);

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};
