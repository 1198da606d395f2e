// SPDX-License-Identifier: MIT
#pragma once
// What a text is, told by its content alone: its size and a 64-bit digest of its bytes. Times and
// identity say nothing certain: a copy with kept times, or a file system without change times,
// can change a file and leave them as they were.

#include <platform/FileSave.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace inifile {

struct Digest {
    qint64 size = 0;
    quint64 hash = 0;
    bool operator==(const Digest& other) const { return size == other.size && hash == other.hash; }
    bool operator!=(const Digest& other) const { return !(*this == other); }
    QByteArray toText() const; // "<size> <16 hex digits>"
    static std::optional<Digest> fromText(QByteArrayView text);
};

// Fed piece by piece, in pieces of any size: the same bytes give the same digest however they
// were cut.
class DigestBuilder {
public:
    void add(const char* p, qsizetype n);
    Digest value() const;

private:
    static constexpr int kLanes = 4; // words mixed side by side: the processor works on all four
    void mix(const char* block);     // kLanes words
    quint64 lanes_[kLanes] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                              0x082EFA98EC4E6C89ull};
    char pending_[8 * kLanes] = {}; // the head of a block that the next piece completes
    int filled_ = 0;
    qint64 size_ = 0;
};

// The digest of what file holds from its offset to its end, read in blocks and never held whole;
// nothing when a read fails.
std::optional<Digest> digestOf(platform::ReadFile& file);

} // namespace inifile
