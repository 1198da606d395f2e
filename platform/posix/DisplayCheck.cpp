// SPDX-License-Identifier: MIT
#include <platform/DisplayCheck.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

bool checksDisplays() {
    return true;
}

bool waylandDisplayOpens(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the closing zero, so with 108 bytes a path of 107 fits and one of
    // 108 is turned down before the copy.
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The connection is the whole test: a socket file nobody listens on refuses it.
    const bool opened =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return opened;
}

} // namespace platform
