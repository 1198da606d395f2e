// SPDX-License-Identifier: MIT
#pragma once
// What a text is, told by its content alone: its size and a 64-bit digest of its bytes. Times and
// identity say nothing certain: a copy with kept times, or a file system without change times,
// can change a file and leave them as they were.

#include <platform/FileSave.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace settings::file {

struct Digest {
    qint64 size = 0;
    quint64 hash = 0;
    bool operator==(const Digest& other) const { return size == other.size && hash == other.hash; }
    bool operator!=(const Digest& other) const { return !(*this == other); }
    QByteArray toText() const; // "<size> <16 hex digits>"
    static std::optional<Digest> fromText(QByteArrayView text);
};

// Fed piece by piece, in pieces of any size: the same bytes give the same digest however they
// were cut. The hash is XXH3's 64 bits; its state is held here as plain bytes, so that only
// Digest.cpp sees xxhash's header.
class DigestBuilder {
public:
    DigestBuilder();
    void add(const char* p, qsizetype n);
    Digest value() const;

private:
    static constexpr size_t kStateSize = 576; // sizeof (XXH3_state_t), checked where it is used
    alignas(64) unsigned char state_[kStateSize];
    qint64 size_ = 0;
};

// The digest of what file holds from its offset to its end, read in blocks and never held whole;
// nothing when a read fails.
std::optional<Digest> digestOf(platform::ReadFile& file);

} // namespace settings::file
