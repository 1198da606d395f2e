// SPDX-License-Identifier: MIT
#pragma once
// The ways a session ends the program from outside, other than the toolkit's session manager. On
// POSIX systems: SIGTERM (logout, shutdown), SIGHUP (a closed terminal) and SIGINT (Ctrl+C), each
// arriving on the event loop as requested(); the signal handler itself only writes the signal's
// number to a pipe, which is all it may safely do. Where the session manager is the only way
// (Windows), requested() is never emitted.

#include <QObject>

namespace platform {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Takes the end requests over for as long as it lives; one object at a time.
    explicit SessionEnd(QObject* parent = nullptr);
    // Gives the requests their default action back, unless the program is ending on one
    // (endWithin()): then they stay caught, and are ignored, until the process is gone.
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // The program ends on a request: it is gone within seconds whatever its ending does, and
    // further requests neither stop nor hasten that ending.
    void endWithin(int seconds);

signals:
    // signal: the system's number of the signal that asked (the exit status is 128 + it).
    void requested(int signal);

private:
    struct State; // the variant's own
    State* state_ = nullptr;
};

} // namespace platform
