// SPDX-License-Identifier: MIT
#include "Document.h"

#include <settings/text/Text.h>

#include <algorithm>
#include <cstring>

namespace ini {

namespace {

// Writes a document to a sink, in order, as UTF-8 with a byte-order mark or as code page 932. The
// encoding is settled first, because the mark has to precede everything else. Small pieces are
// then gathered in a buffer, while unchanged stretches of the file are only noted by pointer and
// size and sent from the file's own bytes. A noted stretch must be ended before anything else
// enters the buffer, or the order breaks. A failing sink stops the writing.
const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr qsizetype kByteOrderMarkSize = 3;

} // namespace

bool Document::rawFitsCodePage() const {
    if (!utf8_)
        return true;
    // A negative rawFits_ means the answer is not worked out yet; once found, it is kept for later
    // calls.
    if (rawFits_ < 0) {
        rawFits_ = 1;
        QString text;
        QByteArray bytes;
        auto fits = [&](const Line& line) {
            // Only lines still in the file's own bytes are tested here; chooseUtf8() checks added
            // lines and runs itself.
            if (line.chunk >= 0 || line.run >= 0)
                return true;
            const char* p = data(line);
            if (std::all_of(p, p + line.length, [](char c) { return uchar(c) < 0x80; }))
                return true;
            initext::decodeInto(text, p, line.length, true);
            bytes.resize(text.size() * 2);
            return initext::encodeExact(text, bytes.data(), false, scratch_) != nullptr;
        };
        for (size_t i = 0; i < sections_.size() && rawFits_; ++i) {
            if (i > 0 && !fits(sections_[i].header))
                rawFits_ = 0;
            for (const Line& line : sections_[i].lines)
                if (rawFits_ && !fits(line))
                    rawFits_ = 0;
        }
    }
    return rawFits_ != 0;
}

// Writes the lines in order into a buffer handed to the sink in large blocks; lines of the file
// that follow one another there go out straight from its bytes.
class Document::Writer {
public:
    Writer(const Document& d, const Sink& sink) : d_(d), sink_(sink) {}
    bool run();

private:
    template <class F> bool eachLine(F&& f) const {
        for (size_t i = 0; i < d_.sections_.size(); ++i) {
            if (i > 0 && !f(d_.sections_[i].header))
                return false;
            for (const Line& line : d_.sections_[i].lines)
                if (!f(line))
                    return false;
        }
        return true;
    }
    bool chooseUtf8();
    void convert(const Line& line, bool toUtf8);
    bool flush();
    bool put(const char* bytes, qsizetype size);
    bool endBlock();
    bool putEmpty(qsizetype count);
    bool putRun(const Run& run);
    bool putLine(const Line& line);

    const Document& d_;
    const Sink& sink_;
    bool utf8_ = false; // what is written
    QString text_;
    QByteArray converted_;
    QByteArray buffer_;
    qsizetype used_ = 0;
    // Lines of the file that follow one another there, each ended by CRLF, go out as one block.
    const char* block_ = nullptr;
    qsizetype blockSize_ = 0;
    QByteArray entry_;
};

bool Document::write(const Sink& sink) const {
    return Writer(*this, sink).run();
}

bool Document::Writer::run() {
    utf8_ = chooseUtf8();
    // Only an estimate to size the buffer, capped at 256 KiB: with no runs or added lines, a
    // 1,000-byte file gets 5,098 bytes, while a single run already reaches the cap.
    qsizetype total = d_.raw_.size() + 2 + (qsizetype(1) << 20) * qsizetype(d_.runs_.size());
    for (const Chunk& chunk : d_.added_)
        total += chunk.used;
    buffer_ = QByteArray(std::min<qsizetype>(1 << 18, total + 4096), Qt::Uninitialized);
    if (utf8_ && !put(kByteOrderMark, kByteOrderMarkSize))
        return false;
    // Empty lines go through the buffer, so the noted block has to be sent before them or they
    // would overtake it.
    const bool ok = eachLine([&](const Line& line) {
        return putLine(line) && (line.emptyAfter == 0 || (endBlock() && putEmpty(line.emptyAfter)));
    });
    return ok && endBlock() && flush();
}

// Code page 932 unless some line would read back otherwise in it; and a code page 932 file must
// not start with the bytes of a byte-order mark.
bool Document::Writer::chooseUtf8() {
    if (!d_.rawFitsCodePage() || !eachLine([&](const Line& line) {
            return line.run >= 0 ? d_.runFits(d_.runs_[size_t(line.run)])
                                 : line.chunk < 0 || !line.utf8;
        }))
        return true;
    const Line* first = nullptr;
    eachLine([&](const Line& line) {
        first = &line;
        return false;
    });
    if (!first)
        return false;
    const char* p = d_.data(*first);
    qsizetype n = first->length;
    // The mark is looked for in the bytes that would be written, so a UTF-8 line is converted to
    // code page 932 first.
    if (d_.isUtf8(*first)) {
        convert(*first, false);
        p = converted_.constData();
        n = converted_.size();
    }
    return n >= 3 && std::memcmp(p, kByteOrderMark, 3) == 0;
}

// The bytes of a line in the other encoding; they read back as the same text.
void Document::Writer::convert(const Line& line, bool toUtf8) {
    initext::decodeInto(text_, d_.data(line), line.length, d_.isUtf8(line));
    converted_.resize(text_.size() * 3);
    char* end = initext::encodeExact(text_, converted_.data(), toUtf8, d_.scratch_);
    // When no exact bytes exist, the result is empty rather than partly filled.
    converted_.truncate(end ? end - converted_.constData() : 0);
}

bool Document::Writer::flush() {
    const bool ok = used_ == 0 || sink_(buffer_.constData(), used_);
    used_ = 0;
    return ok;
}

bool Document::Writer::put(const char* bytes, qsizetype size) {
    if (used_ + size > buffer_.size() && !flush())
        return false;
    // The buffer is empty here, since a size this large also meets the test above and flushes, so
    // sending directly keeps the order.
    if (size > buffer_.size())
        return sink_(bytes, size);
    std::memcpy(buffer_.data() + used_, bytes, size_t(size));
    used_ += size;
    return true;
}

bool Document::Writer::endBlock() {
    // What the buffer holds came before the block, so it is flushed first.
    const bool ok = blockSize_ == 0 || (flush() && sink_(block_, blockSize_));
    blockSize_ = 0;
    return ok;
}

// Writes count empty lines, from a block of line ends.
bool Document::Writer::putEmpty(qsizetype count) {
    static const QByteArray lineEnds = QByteArray("\r\n").repeated(2048);
    while (count > 0) {
        // The block holds 2,048 line ends, so 5,000 empty lines go out as 2,048, 2,048 and 904.
        const qsizetype n = std::min<qsizetype>(count, lineEnds.size() / 2);
        if (!put(lineEnds.constData(), 2 * n))
            return false;
        count -= n;
    }
    return true;
}

bool Document::Writer::putRun(const Run& run) {
    if (!endBlock())
        return false;
    for (qsizetype i = 0; i < run.values.size(); ++i) {
        entry_.resize(0); // keeps its room: clear() would free it
        if (!d_.encodeRunEntry(run, i, utf8_, entry_) || !put(entry_.constData(), entry_.size()))
            return false;
    }
    return true;
}

bool Document::Writer::putLine(const Line& line) {
    if (line.run >= 0)
        return putRun(d_.runs_[size_t(line.run)]);
    if (line.chunk < 0 && d_.utf8_ == utf8_) {
        const char* p = d_.raw_.constData() + line.start;
        const qsizetype end = qsizetype(line.start) + line.length;
        if (blockSize_ > 0 && block_ + blockSize_ == p) {
            blockSize_ += line.length;
        } else {
            if (!endBlock())
                return false;
            block_ = p;
            blockSize_ = line.length;
        }
        // Taking in the line end makes the block reach the start of the next line: a line at 0
        // with length 3 gives a block of 5 bytes, and a line starting at 5 then extends it.
        if (end + 1 < d_.raw_.size() && d_.raw_[end] == '\r' && d_.raw_[end + 1] == '\n') {
            blockSize_ += 2;
            return true;
        }
        // A line ended any other way, or by the end of the file, cannot carry the block on: its
        // text is sent and CR LF is written after it.
        return endBlock() && put("\r\n", 2);
    }
    if (!endBlock())
        return false;
    bool done;
    if (d_.isUtf8(line) == utf8_) {
        done = put(d_.data(line), line.length);
    } else {
        convert(line, utf8_);
        done = put(converted_.constData(), converted_.size());
    }
    return done && put("\r\n", 2);
}

} // namespace ini
