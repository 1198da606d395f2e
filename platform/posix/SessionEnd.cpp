// SPDX-License-Identifier: MIT
#include <platform/SessionEnd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's writing end, for the handler. A signal that finds the pipe full is dropped: one
// request is as good as many.
volatile sig_atomic_t writeEnd = -1;
// Set once the program ends on a request: the handler then takes every further signal and does
// nothing with it, even once the object is gone, so that none cuts the ending short (the save,
// or the clipboard's hand-over to its keeper). The alarm still ends the program in time.
volatile sig_atomic_t ending = 0;

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (!ending && writeEnd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(writeEnd, &number, 1);
    }
    errno = saved;
}

void setHandlers(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

struct SessionEnd::State {
    int pipe[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
};

SessionEnd::SessionEnd(QObject* parent) : QObject(parent), state_(new State) {
    if (::pipe2(state_->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = state_->pipe[1];
    state_->notifier = new QSocketNotifier(state_->pipe[0], QSocketNotifier::Read, this);
    connect(state_->notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(state_->pipe[0], &number, 1) == 1)
            if (!ending)
                emit requested(number);
    });
    setHandlers(onSignal);
}

SessionEnd::~SessionEnd() {
    if (!ending)
        setHandlers(SIG_DFL);
    writeEnd = -1;
    delete state_->notifier;
    for (const int fd : state_->pipe)
        if (fd >= 0)
            ::close(fd);
    delete state_;
}

void SessionEnd::endWithin(int seconds) {
    ending = 1;
    ::alarm(unsigned(seconds));
}

} // namespace platform
