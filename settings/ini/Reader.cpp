// SPDX-License-Identifier: MIT
#include "Reader.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ini {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
// A file of this size keeps its lists' text in one block of large pages.
constexpr qint64 kLargeFile = qint64(1) << 20;
constexpr qint64 kLargestOneBlock = qint64(128) << 20;

} // namespace

Document::Reader::Reader(Document& d, const Source& source, qint64 sizeHint)
    : d_(d), source_(source), limit_(std::max<qint64>(sizeHint, 0)),
      buffer_(qsizetype(1) << 18, Qt::Uninitialized) {
    // Room for every byte of the file at once: what is never written to is never touched, and
    // a long text is not copied each time it outgrows its room.
    d_.raw_.reserve(qsizetype(limit_) + 2);
    if (limit_ >= kLargeFile && limit_ <= kLargestOneBlock)
        blocks_.shareOne(qsizetype(limit_));
}

bool Document::Reader::run() {
    bool ok = readByteOrderMark();
    while (ok) {
        handleBuffered();
        if (end_) {
            if (at_ < have_ || spilled_ > 0)
                handle(buffer_.constData() + at_, have_ - at_);
            break;
        }
        ok = fill();
    }
    closeRun();
    return ok;
}

bool Document::Reader::fill() {
    if (at_ > 0) {
        std::memmove(buffer_.data(), buffer_.constData() + at_, size_t(have_ - at_));
        have_ -= at_;
        clean_ = std::max<qsizetype>(0, clean_ - at_);
        at_ = 0;
    }
    if (have_ == buffer_.size()) {
        // One line fills the buffer: what holds no line end moves to raw_.
        if (clean_ > 0) {
            d_.raw_.append(buffer_.constData(), clean_);
            spilled_ += clean_;
            std::memmove(buffer_.data(), buffer_.constData() + clean_, size_t(have_ - clean_));
            have_ -= clean_;
            clean_ = 0;
        } else {
            buffer_.resize(buffer_.size() * 2);
        }
    }
    const qsizetype n = source_(buffer_.data() + have_, buffer_.size() - have_);
    if (n < 0)
        return false;
    end_ = n == 0;
    have_ += n;
    nl_ = -1;
    return true;
}

bool Document::Reader::readByteOrderMark() {
    const qsizetype mark = qsizetype(sizeof kByteOrderMark) - 1;
    bool ok = true;
    while (ok && !end_ && have_ < mark)
        ok = fill();
    if (ok && have_ >= mark &&
        std::memcmp(buffer_.constData(), kByteOrderMark, size_t(mark)) == 0) {
        d_.utf8_ = true;
        at_ = mark;
    }
    return ok;
}

void Document::Reader::handleBuffered() {
    const char* p = buffer_.constData();
    for (;;) {
        // Empty lines, as many as follow one another in the buffer.
        qsizetype empty = 0;
        while (spilled_ == 0 && at_ < have_ && (p[at_] == '\n' || p[at_] == '\r')) {
            if (p[at_] == '\r' && at_ + 1 == have_ && !end_)
                break; // its "\n" may be in the next block
            at_ += p[at_] == '\r' && at_ + 1 < have_ && p[at_ + 1] == '\n' ? 2 : 1;
            ++empty;
        }
        if (empty > 0) {
            emptyLines(empty);
            nl_ = -1;
        }
        const qsizetype from = std::max(at_, clean_);
        if (nl_ < at_) {
            const void* found = std::memchr(p + from, '\n', size_t(have_ - from));
            nl_ = found ? static_cast<const char*>(found) - p : have_;
        }
        const void* cr = std::memchr(p + from, '\r', size_t(nl_ - from));
        const qsizetype e = cr ? static_cast<const char*>(cr) - p : nl_;
        if (e == have_ || (p[e] == '\r' && e + 1 == have_ && !end_)) {
            clean_ = e; // the line goes on, or its "\r" may be followed by "\n"
            return;
        }
        handle(p + at_, e - at_);
        at_ = e + 1;
        if (p[e] == '\r' && at_ < have_ && p[at_] == '\n')
            ++at_;
    }
}

// A line longer than the buffer went, piece by piece, straight to the end of raw_, where a line
// of the file is kept anyway: its bytes are copied once and held once.
void Document::Reader::handle(const char* p, qsizetype n) {
    if (spilled_ == 0) {
        handleLine(p, n, false);
        return;
    }
    d_.raw_.append(p, n);
    n += spilled_;
    spilled_ = 0;
    handleLine(d_.raw_.constData() + d_.raw_.size() - n, n, true);
}

void Document::Reader::handleLine(const char* p, qsizetype n, bool kept) {
    if (openRun_ >= 0 && extendRun(p, n)) {
        if (kept)
            unkeep(n);
        return;
    }
    closeRun();
    Line line = d_.shapeLine(p, n);
    if (kept)
        line.start -= qint32(n);
    if (line.equals >= 0 && startRun(p, n, line)) {
        if (kept)
            unkeep(n);
        return; // held as the list's values, not as bytes
    }
    if (!kept) {
        // Room for the line and its end at once: a long line is copied once, not twice.
        if (d_.raw_.size() + n + 2 > d_.raw_.capacity())
            d_.raw_.reserve(std::max(d_.raw_.size() + n + 2, 2 * d_.raw_.capacity()));
        d_.raw_.append(p, n);
    }
    d_.raw_.append("\r\n", 2);
    if (line.equals == -2) {
        line.equals = -1;
        Section s;
        s.header = line;
        d_.sections_.push_back(std::move(s));
        current_ = int(d_.sections_.size()) - 1;
        return;
    }
    place(line);
}

// Takes count empty lines at once, kept as a number: a file of nothing but line ends costs
// neither memory nor time for each.
void Document::Reader::emptyLines(qsizetype count) {
    closeRun();
    Section& s = d_.sections_[size_t(current_)];
    if (!s.lines.empty()) {
        Line& last = s.lines.back();
        if (last.keyLength < 0 && last.run < 0 && last.chunk < 0) {
            last.emptyAfter = qint32(std::min<qint64>(qint64(last.emptyAfter) + count, INT_MAX));
            return;
        }
    }
    Line line; // the first of them, with no bytes
    line.start = qint32(d_.raw_.size());
    line.emptyAfter = qint32(std::min<qsizetype>(count - 1, INT_MAX));
    place(line);
}

// Places a line that is neither a section nor a list held whole in the current section.
void Document::Reader::place(const Line& line) {
    Section& s = d_.sections_[size_t(current_)];
    // A line that is neither an entry nor a section (a blank line, a comment, anything else)
    // matters only as bytes to write back: a run of them is one record, however many lines it
    // holds, so that a file of empty lines costs no more than its bytes.
    if (line.keyLength < 0 && !s.lines.empty()) {
        Line& last = s.lines.back();
        if (last.keyLength < 0 && last.run < 0 && last.chunk < 0 && last.emptyAfter == 0 &&
            last.start + last.length + 2 == line.start) {
            last.length = line.start + line.length - last.start;
            return;
        }
    }
    // A long section is given room at once for as many lines as the file may hold: room never
    // used is never touched, and the lines are not moved again and again.
    if (s.lines.size() == 1024)
        s.lines.reserve(qsizetype(std::min<qint64>(limit_ / 8, qint64(1) << 24)));
    if (line.equals >= 0)
        s.lastKey = int(s.lines.size());
    s.lines.push_back(line);
}

// The bytes of a line not kept after all (a list's entry) leave raw_, and so does the room they
// took when that was large.
void Document::Reader::unkeep(qsizetype n) {
    d_.raw_.chop(n);
    if (d_.raw_.capacity() > 2 * d_.raw_.size() + kLargeFile)
        d_.raw_.squeeze();
}

// ---- lists held whole

// The value of a list entry, when the line is exactly what a write of it makes.
bool Document::Reader::bareValue(const char* p, qsizetype n, QString* value) {
    if (!bareBytes(p, n))
        return false;
    char16_t* o = blocks_.room(n);
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    if (isAscii(p, n)) {
        for (qsizetype i = 0; i < n; ++i)
            o[i] = b[i];
        *value = blocks_.take(n);
        return true;
    }
    if (!d_.utf8_) {
        const qsizetype units = initext::decodeCanonicalCp932(b, n, o);
        if (units >= 0) {
            *value = blocks_.take(units);
            return true;
        }
    }
    // Undecodable bytes, or UTF-8: the text must write back as these very bytes.
    const qsizetype units = d_.utf8_ ? initext::decodeUtf8(b, n, o) : initext::decodeCp932(b, n, o);
    const QStringView text(o, units);
    bytes_.resize(units * 3);
    const char* e = initext::encodeExact(text, bytes_.data(), d_.utf8_, d_.scratch_);
    if (!e || e - bytes_.constData() != n || std::memcmp(bytes_.constData(), p, size_t(n)))
        return false;
    *value = blocks_.take(units);
    return true;
}

// The count key just before a list's first entry tells how many entries to make room for.
qsizetype Document::Reader::countBefore(const Section& s, QByteArrayView key) const {
    if (s.lines.empty())
        return 0;
    const Line& line = s.lines.back();
    if (line.run >= 0 || line.equals < 0 || line.keyStart != 0 || line.chunk >= 0)
        return 0;
    const char* p = d_.raw_.constData() + line.start;
    const QByteArrayView name(p, line.keyLength);
    if (name.size() != key.size() + 6 || !name.startsWith(key) ||
        qstrnicmp(name.data() + key.size(), 6, ".Count", 6) != 0)
        return 0;
    qint64 value = 0;
    for (qsizetype i = line.equals + 1; i < line.length && value < limit_; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        value = value * 10 + (p[i] - '0');
    }
    return qsizetype(std::min(value, limit_ / (key.size() + 4)));
}

bool Document::Reader::startRun(const char* p, qsizetype n, const Line& line) {
    const qsizetype k = line.keyLength - 2;
    if (current_ == 0 || line.keyStart != 0 || line.keyLength != line.equals || k < 1 ||
        !line.asciiKey || p[k] != '.' || p[k + 1] != '0')
        return false;
    const QByteArrayView key(p, k);
    const QString name = QLatin1StringView(p, k);
    if (d_.sections_[size_t(current_)].runLines.size() >= kListsPerSection || !plainKey(name) ||
        d_.runLine(current_, name) >= 0)
        return false;
    blocks_.reset();
    QString value;
    if (!bareValue(p + k + 3, n - k - 3, &value))
        return false;
    Run run;
    run.key = key.toByteArray();
    const qsizetype room = std::max<qsizetype>(1, countBefore(d_.sections_[size_t(current_)], key));
    run.values.reserve(room);
    if (room * qsizetype(sizeof(QString)) >= kLargeFile)
        useLargePages(run.values.data(), room * qsizetype(sizeof(QString)));
    run.values.resize(room);
    entries_ = run.values.data();
    entries_[0] = std::move(value);
    filled_ = 1;
    run.fits = d_.utf8_ ? -1 : 1;
    d_.runs_.push_back(std::move(run));
    Section& s = d_.sections_[size_t(current_)];
    Line whole;
    whole.run = qint32(d_.runs_.size() - 1);
    s.runLines.push_back(qint32(s.lines.size()));
    s.lastKey = int(s.lines.size());
    s.lines.push_back(whole);
    openRun_ = whole.run;
    return true;
}

bool Document::Reader::extendRun(const char* p, qsizetype n) {
    Run& run = d_.runs_[size_t(openRun_)];
    const qsizetype k = run.key.size();
    if (n <= k + 2 || p[k] != '.' || std::memcmp(p, run.key.constData(), size_t(k)) != 0)
        return false;
    char digits[16];
    const char* first = decimalBytes(filled_, digits + sizeof digits);
    const qsizetype length = digits + sizeof digits - first;
    if (n < k + 1 + length + 1 || p[k + 1 + length] != '=' ||
        std::memcmp(p + k + 1, first, size_t(length)) != 0)
        return false;
    const qsizetype v = k + 2 + length;
    QString value;
    if (!bareValue(p + v, n - v, &value))
        return false;
    if (filled_ < run.values.size()) {
        entries_[filled_++] = std::move(value);
    } else {
        run.values.append(std::move(value));
        entries_ = run.values.data();
        ++filled_;
    }
    return true;
}

void Document::Reader::closeRun() {
    if (openRun_ >= 0)
        d_.runs_[size_t(openRun_)].values.resize(filled_);
    openRun_ = -1;
    entries_ = nullptr;
}

} // namespace ini
