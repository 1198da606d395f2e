// SPDX-License-Identifier: MIT
#include "Digest.h"

#include <algorithm>
#include <cstring>

namespace inifile {

void DigestBuilder::add(const char* p, qsizetype n) {
    constexpr qsizetype kBlock = sizeof pending_;
    size_ += n;
    // Blocks are whole whatever the cut: a piece's head first completes the block the last
    // piece began.
    if (filled_ > 0) {
        const qsizetype take = std::min<qsizetype>(n, kBlock - filled_);
        std::memcpy(pending_ + filled_, p, size_t(take));
        filled_ += int(take);
        p += take;
        n -= take;
        if (filled_ < kBlock)
            return;
        mix(pending_);
        filled_ = 0;
    }
    for (; n >= kBlock; p += kBlock, n -= kBlock)
        mix(p);
    std::memcpy(pending_, p, size_t(n));
    filled_ = int(n);
}

Digest DigestBuilder::value() const {
    DigestBuilder last = *this;
    std::memset(last.pending_ + filled_, 0, sizeof pending_ - size_t(filled_));
    last.mix(last.pending_);
    quint64 h = quint64(size_);
    for (quint64 lane : last.lanes_) {
        h = (h ^ lane) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return Digest{size_, h};
}

void DigestBuilder::mix(const char* block) {
    for (int i = 0; i < kLanes; ++i) {
        quint64 word;
        std::memcpy(&word, block + 8 * i, 8);
        quint64& h = lanes_[i];
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
}

QByteArray Digest::toText() const {
    return QByteArray::number(size) + ' ' + QByteArray::number(hash, 16).rightJustified(16, '0');
}

std::optional<Digest> Digest::fromText(QByteArrayView text) {
    const qsizetype blank = text.indexOf(' ');
    if (blank <= 0)
        return std::nullopt;
    bool sizeOk = false;
    bool hashOk = false;
    Digest d;
    d.size = text.first(blank).toLongLong(&sizeOk);
    d.hash = text.sliced(blank + 1).toULongLong(&hashOk, 16);
    if (!sizeOk || !hashOk || d.size < 0)
        return std::nullopt;
    return d;
}

std::optional<Digest> digestOf(platform::ReadFile& file) {
    QByteArray block(qsizetype(1) << 18, Qt::Uninitialized);
    DigestBuilder digest;
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return digest.value();
        digest.add(block.constData(), qsizetype(n));
    }
}

} // namespace inifile
