// SPDX-License-Identifier: MIT
#include "Detached.h"

#include <platform/posix/Io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform::x11 {
namespace {

// A report starts with one byte that says whose it is: the work's reply, or the reason the
// process could not be set up to run it.
constexpr char replyMark = '+';
constexpr char failureMark = '-';

std::string reasonOf(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// A failure leaves nothing to do: the starter is gone already, and nobody waits for the report.
void writeReport(int fd, const std::string& bytes) {
    posix::writeAll(fd, bytes.data(), bytes.size());
}

// Every descriptor from 3 on but keep.
void closeDescriptorsBut(int keep) {
#ifdef MIRELO_HAVE_CLOSE_RANGE
    // One call each side of keep where the kernel has it (Linux 5.9 on); older ones say ENOSYS.
    unsigned from = 3;
    bool closed = true;
    if (keep >= 3) {
        closed = keep == 3 || close_range(3, unsigned(keep) - 1, 0) == 0;
        from = unsigned(keep) + 1;
    }
    if (closed && close_range(from, ~0U, 0) == 0)
        return;
#endif
    if (DIR* dir = opendir("/proc/self/fd")) {
        std::vector<int> open;
        const int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != keep && fd != own)
                open.push_back(fd);
        }
        closedir(dir);
        for (int fd : open)
            close(fd);
        return;
    }
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep)
            close(fd);
}

[[noreturn]] void runDetached(const std::function<void(int report)>& work, int report) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT})
        std::signal(signal, SIG_DFL);
    // A write to a vanished peer ends the work through its error path, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (chdir("/") != 0) {
        writeReport(report, failureMark + reasonOf("chdir /", errno));
        _exit(1);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null, fd);
        if (null > 2)
            close(null);
    }
    closeDescriptorsBut(report);
    // Returns the memory the starter left behind to the system.
    malloc_trim(0);
    work(report);
    _exit(0);
}

} // namespace

void sendReport(int report, const std::string& reply) {
    writeReport(report, replyMark + reply);
    close(report);
}

bool startDetached(const std::function<void(int report)>& work, int waitMs, std::string* reply,
                   std::string* error) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = reasonOf("pipe", errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        *error = reasonOf("fork", errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t detached = fork();
        if (detached == 0)
            runDetached(work, report[1]);
        if (detached < 0)
            writeReport(report[1], failureMark + reasonOf("fork", errno));
        _exit(0);
    }
    close(report[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    // The report is read until the process closes it (it ends, or has sent it) or time runs out.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::string got;
    bool closed = false;
    while (!closed) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{report[0], POLLIN, 0};
        const int n = poll(&ready, 1, int(std::max<long long>(0, left)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char chunk[512];
        const ssize_t r = posix::readSome(report[0], chunk, sizeof chunk);
        if (r > 0)
            got.append(chunk, size_t(r));
        closed = r <= 0;
    }
    close(report[0]);
    if (!got.empty() && got[0] == replyMark) {
        *reply = got.substr(1);
        return true;
    }
    if (!got.empty())
        *error = got.substr(1);
    else if (closed)
        *error = "the process ended without a report";
    else
        *error = "no report within " + std::to_string(waitMs) + " ms";
    return false;
}

} // namespace platform::x11
