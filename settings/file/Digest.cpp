// SPDX-License-Identifier: MIT
#include "Digest.h"

#include <new>
#include <type_traits>

// XXH3, a hash made for checking content: on the 31 MB file of five 100,000-entry lists, fed in
// the blocks digestOf reads, it takes 2.2 ms (14 GB/s; bench_settings BM_Digest), where the
// fastest of QCryptographicHash's takes 28 ms (Md4; Blake2b-256 40 ms, Sha1 48 ms). Compiled in
// from the header, not linked: the same code, and the same values, on every system.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace settings::file {

namespace {

// The state lives in DigestBuilder's bytes; XXH3's state is a plain C struct, whole when its
// bytes are copied.
XXH3_state_t* stateIn(unsigned char* bytes) {
    return std::launder(reinterpret_cast<XXH3_state_t*>(bytes));
}
const XXH3_state_t* stateIn(const unsigned char* bytes) {
    return std::launder(reinterpret_cast<const XXH3_state_t*>(bytes));
}

} // namespace

DigestBuilder::DigestBuilder() {
    static_assert(sizeof(XXH3_state_t) == kStateSize && alignof(XXH3_state_t) <= 64);
    static_assert(std::is_trivially_copyable_v<XXH3_state_t>);
    XXH3_64bits_reset(new (state_) XXH3_state_t);
}

void DigestBuilder::add(const char* p, qsizetype n) {
    size_ += n;
    XXH3_64bits_update(stateIn(state_), p, size_t(n));
}

Digest DigestBuilder::value() const {
    return Digest{size_, XXH3_64bits_digest(stateIn(state_))};
}

QByteArray Digest::toText() const {
    return QByteArray::number(size) + ' ' + QByteArray::number(hash, 16).rightJustified(16, '0');
}

std::optional<Digest> Digest::fromText(QByteArrayView text) {
    const qsizetype blank = text.indexOf(' ');
    // Refuses both a missing blank (-1) and an empty size (0).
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

} // namespace settings::file
