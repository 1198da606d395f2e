// SPDX-License-Identifier: MIT
#include "SessionEnd.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Carries termination signals into the event loop: onSignal() writes a byte, the notifier sees the
// pipe become readable, and readPipe() emits requested() in ordinary code. The handler reaches the
// pipe only through writeEnd, so the pipe must exist before the handlers are installed and they
// must be gone before it closes.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's writing end, for the handler. A signal that finds the pipe full is dropped: one
// request is as good as many.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(writeEnd, &number, 1);
    }
    errno = saved;
}

} // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    // Non-blocking, so a full pipe cannot stall the handler and readPipe()'s loop ends once the
    // pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

SessionEnd::~SessionEnd() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    writeEnd = -1;
    delete notifier_;
    for (const int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

void SessionEnd::readPipe() {
    unsigned char number = 0;
    while (::read(pipe_[0], &number, 1) == 1)
        emit requested(number);
}
