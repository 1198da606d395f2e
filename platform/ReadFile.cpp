// SPDX-License-Identifier: MIT
// What a read handle is the same on every system: it owns its handle, moves with it, and tells
// why it is not open. Opening, reading and closing are the variant's.
#include <platform/FileSave.h>

#include <utility>

namespace platform {

ReadFile::~ReadFile() {
    close();
}

ReadFile::ReadFile(ReadFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kNone)),
      reason_(std::move(other.reason_)), missing_(other.missing_) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, kNone);
        reason_ = std::move(other.reason_);
        missing_ = other.missing_;
    }
    return *this;
}

FileInfo ReadFile::info() const {
    if (!isOpen()) {
        FileInfo info;
        info.kind = missing_ ? FileKind::Missing : FileKind::Unavailable;
        info.reason = reason_;
        return info;
    }
    return openInfo();
}

} // namespace platform
