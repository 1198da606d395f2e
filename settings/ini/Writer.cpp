// SPDX-License-Identifier: MIT
// Writes a Document's lines in order into a buffer handed to the sink in large blocks; lines of
// the file that follow one another there, each ended by CRLF, go out straight from its bytes.
#include "Document.h"

#include <settings/text/Text.h>

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace settings::ini {

namespace {

constexpr qsizetype kBufferSize = qsizetype(1) << 18;

using Piece = Document::Piece;

class Writer {
public:
    Writer(const Document& d, const Document::Sink& sink) : d_(d), sink_(sink) {}
    bool run();

private:
    bool chooseUtf8();
    void convert(const char* p, qsizetype n, bool fromUtf8, bool toUtf8);
    bool flush();
    bool put(const char* bytes, qsizetype size);
    bool endBlock();
    // Bytes of the file that go out as they are, from where they are.
    bool putKept(const char* p, qsizetype n);
    bool putPiece(const Piece& piece);
    bool putOtherLines(const Piece& piece);

    const Document& d_;
    const Document::Sink& sink_;
    bool utf8_ = false; // what is written
    QString text_;
    QString scratch_;
    QByteArray converted_;
    QByteArray buffer_;
    qsizetype used_ = 0;
    const char* block_ = nullptr;
    qsizetype blockSize_ = 0;
};

bool Writer::run() {
    utf8_ = chooseUtf8();
    buffer_ = QByteArray(kBufferSize, Qt::Uninitialized);
    if (utf8_ && !put(kByteOrderMark, kByteOrderMarkSize))
        return false;
    return d_.eachPiece([&](const Piece& piece) { return putPiece(piece); }) && endBlock() &&
           flush();
}

// Code page 932 unless some line would read back otherwise in it; and a code page 932 file must
// not start with the bytes of a byte-order mark.
bool Writer::chooseUtf8() {
    if (!d_.fileFitsCodePage() ||
        !d_.eachPiece([](const Piece& piece) { return piece.fromFile || !piece.utf8; }))
        return true;
    bool bom = false;
    d_.eachPiece([&](const Piece& piece) {
        const char* p = piece.data;
        qsizetype n = lineEnd(p, p + piece.size) - p;
        if (piece.utf8) {
            convert(p, n, true, false);
            p = converted_.constData();
            n = converted_.size();
        }
        bom = n >= kByteOrderMarkSize && std::memcmp(p, kByteOrderMark, kByteOrderMarkSize) == 0;
        return false; // the first line alone
    });
    return bom;
}

// The bytes of a line in the other encoding; they read back as the same text.
void Writer::convert(const char* p, qsizetype n, bool fromUtf8, bool toUtf8) {
    settings::text::decodeInto(text_, p, n, fromUtf8);
    converted_.resize(text_.size() * 3);
    char* end = settings::text::encodeExact(text_, converted_.data(), toUtf8, scratch_);
    converted_.truncate(end ? end - converted_.constData() : 0);
}

bool Writer::flush() {
    const bool ok = used_ == 0 || sink_(buffer_.constData(), used_);
    used_ = 0;
    return ok;
}

bool Writer::put(const char* bytes, qsizetype size) {
    if (!endBlock())
        return false;
    if (used_ + size > buffer_.size() && !flush())
        return false;
    if (size > buffer_.size())
        return sink_(bytes, size);
    std::memcpy(buffer_.data() + used_, bytes, size_t(size));
    used_ += size;
    return true;
}

bool Writer::endBlock() {
    if (blockSize_ == 0)
        return true;
    const qsizetype n = blockSize_;
    blockSize_ = 0;
    // A short block is copied: the sink is called for large blocks only.
    if (n <= kBufferSize / 4)
        return put(block_, n);
    return flush() && sink_(block_, n);
}

bool Writer::putKept(const char* p, qsizetype n) {
    if (blockSize_ > 0 && block_ + blockSize_ == p) {
        blockSize_ += n;
        return true;
    }
    if (!endBlock())
        return false;
    block_ = p;
    blockSize_ = n;
    return true;
}

bool Writer::putPiece(const Piece& piece) {
    if (piece.fromFile && piece.utf8 == utf8_) {
        if (piece.kind == Document::Kind::Other)
            return putOtherLines(piece);
        if (piece.crlfAfter)
            return putKept(piece.data, piece.size + 2);
        return putKept(piece.data, piece.size) && put("\r\n", 2);
    }
    return eachLine(piece, [&](const char* p, qsizetype n) {
        bool done;
        if (piece.utf8 == utf8_) {
            done = put(p, n);
        } else {
            convert(p, n, piece.utf8, utf8_);
            done = put(converted_.constData(), converted_.size());
        }
        return done && put("\r\n", 2);
    });
}

// Lines of the file that end in CRLF go out as they are; any other line end becomes CRLF.
bool Writer::putOtherLines(const Piece& piece) {
    const char* const end = piece.data + piece.size;
    for (const char* p = piece.data; p < end;) {
        const char* e = lineEnd(p, end);
        const qsizetype ending = endingAt(e, end);
        if (ending == 2 ? !putKept(p, e + 2 - p) : !putKept(p, e - p) || !put("\r\n", 2))
            return false;
        p = e + ending;
    }
    return true;
}

} // namespace

bool Document::write(const Sink& sink) const {
    return Writer(*this, sink).run();
}

} // namespace settings::ini
