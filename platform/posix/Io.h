// SPDX-License-Identifier: MIT
#pragma once
// Reads and writes that go on after a signal interrupts them: a signal handler installed without
// SA_RESTART (by Qt, by a library, by the session's end) makes a blocking call return early, with
// EINTR or with part of the bytes. Plain system calls and no toolkit, so that the detached process
// of the X11 side uses them too.

#include <cerrno>
#include <cstddef>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform::posix {

// call() made again for as long as a signal interrupts it; its result otherwise.
template <typename Call> auto restarted(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// Moves all n bytes at data through step(data + done, n - done, done), a read or write of up to
// that many bytes; again after interruptions and short counts. The bytes moved before the end
// (step gave 0), or -1 with errno on a failure.
template <typename Byte, typename Step> ssize_t whole(Byte* data, size_t n, Step step) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = restarted([&] { return step(data + done, n - done, done); });
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

// A write that took no bytes of a part still to go, told as the input/output error it is.
inline bool allWritten(ssize_t done, size_t n) {
    if (done >= 0 && size_t(done) < n)
        errno = EIO;
    return done >= 0 && size_t(done) == n;
}

// Up to n bytes from fd: the count, 0 at the end, -1 with errno on a failure.
inline ssize_t readSome(int fd, char* into, size_t n) {
    return restarted([&] { return ::read(fd, into, n); });
}

// Up to n bytes from the socket fd (flags as recv takes them).
inline ssize_t receiveSome(int fd, char* into, size_t n, int flags) {
    return restarted([&] { return ::recv(fd, into, n, flags); });
}

// As many bytes of data as the socket fd takes now (flags as send takes them).
inline ssize_t sendSome(int fd, const char* data, size_t n, int flags) {
    return restarted([&] { return ::send(fd, data, n, flags); });
}

// All n bytes from offset at of fd: the count read, less than n only at the end of the file; -1
// with errno on a failure.
inline ssize_t readAllAt(int fd, char* into, size_t n, off_t at) {
    return whole(into, n, [&](char* p, size_t left, size_t done) {
        return ::pread(fd, p, left, at + off_t(done));
    });
}

// All n bytes of data to fd; false with errno on a failure.
inline bool writeAll(int fd, const char* data, size_t n) {
    return allWritten(
        whole(data, n, [&](const char* p, size_t left, size_t) { return ::write(fd, p, left); }),
        n);
}

// All n bytes of data to fd from offset at on; false with errno on a failure.
inline bool writeAllAt(int fd, const char* data, size_t n, off_t at) {
    return allWritten(whole(data, n,
                            [&](const char* p, size_t left, size_t done) {
                                return ::pwrite(fd, p, left, at + off_t(done));
                            }),
                      n);
}

} // namespace platform::posix
