// SPDX-License-Identifier: MIT
#include "Digest.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace inifile {

void DigestBuilder::add(const char* p, qsizetype n) {
    size_ += n;
    // Bytes are taken eight at a time whatever the cut: a piece's head first completes the word
    // the last piece began.
    while (n > 0 && filled_ > 0) {
        tail_ |= quint64(uchar(*p++)) << (8 * filled_);
        --n;
        if (++filled_ == 8) {
            mix(tail_);
            tail_ = 0;
            filled_ = 0;
        }
    }
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    for (; n > 0; --n) {
        tail_ |= quint64(uchar(*p++)) << (8 * filled_);
        ++filled_;
    }
}

Digest DigestBuilder::value() const {
    quint64 h = h_;
    h ^= (tail_ | (quint64(filled_) << 56)) * 0x9E3779B97F4A7C15ull;
    h ^= quint64(size_);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return Digest{size_, h};
}

void DigestBuilder::mix(quint64 word) {
    h_ = (h_ ^ word) * 0xFF51AFD7ED558CCDull;
    h_ ^= h_ >> 29;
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

std::optional<Digest> digestOf(int fd) {
    QByteArray block(qsizetype(1) << 18, Qt::Uninitialized);
    DigestBuilder digest;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return digest.value();
        digest.add(block.constData(), n);
    }
}

} // namespace inifile
