// SPDX-License-Identifier: MIT
#pragma once
// The lines of an INI file as small records over its bytes: the file's bytes are held once, as
// read, and a line added or changed since has its bytes in one added buffer. A section is a range
// of the file's records, followed by the lines added to it since.

#include "PodArray.h"
#include "Syntax.h"

#include <settings/text/Text.h>

#include <QHash>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace settings::ini {

class Lines {
public:
    enum class Kind : quint8 { Header, Entry, Other };
    // A line, or a run of other lines, as it is written.
    struct Piece {
        const char* data;
        qsizetype size;
        // Other: one or more lines that are neither entries nor sections, each with its line end
        // (CR, LF or CRLF), except perhaps the file's last line.
        Kind kind;
        bool utf8;      // the bytes' encoding
        bool fromFile;  // the bytes are the file's, followed there by what followed them
        bool crlfAfter; // a header or entry of the file that CRLF follows there
    };
    // Calls f for every line, or run of other lines, in order; stops when f returns false.
    template <class F> bool eachPiece(F&& f) const;
    // Whether every line of the file reads back the same in code page 932.
    bool fileFitsCodePage() const;

    // ---- what the reader builds the lines with, in this order

    // The file's bytes, all of them; utf8 tells its charset.
    void takeFile(PodArray<char>&& bytes, bool utf8);
    // The next line of the file and its shape, its line end not included, except for an Other
    // line's (a Shape{}).
    void addFileLine(qsizetype start, qsizetype length, const Shape& shape) {
        // An entry, the most of a file's lines, is added here; any other line where it may join
        // the line before.
        if (shape.header || shape.equals < 0)
            return addOtherFileLine(start, length, shape);
        Line line;
        line.start = quint32(start);
        line.length = quint32(length);
        setShape(line, shape);
        lines_.push_back(line);
    }

protected:
    // A line of the file (bytes of bytes_) or one added or changed since (bytes in added_). A run
    // of other lines of the file is one record, their line ends within it.
    // Twelve bytes: a file of many short lines costs little more than its bytes (a 16 MB file of
    // 1,000,000 one-key sections holds 3,000,000 of them, headers included).
    struct Line {
        Line() : kind(Kind::Other), added(0), utf8(0), asciiName(1), first(0), indexed(0) {}
        quint32 start = 0;
        quint32 length = 0;
        // The key of an entry, or the name of a section. kFar: further in or longer than these
        // hold, found again from the bytes (and then never taken for ASCII).
        quint16 nameLength = 0;
        quint8 nameStart = 0;
        Kind kind : 2;
        quint8 added : 1;     // the bytes are in added_
        quint8 utf8 : 1;      // an added line that code page 932 could not hold
        quint8 asciiName : 1; // the name's bytes are ASCII: they compare without decoding
        quint8 first : 1;     // the first line of its section with this key: the one that counts
        quint8 indexed : 1;   // a section's header: the index holds the section's keys
    };
    static constexpr quint8 kFar = 0xFF;
    static constexpr quint16 kFarLength = 0xFFFF;
    static void setShape(Line& line, const Shape& shape) {
        line.kind = shape.header ? Kind::Header : shape.equals >= 0 ? Kind::Entry : Kind::Other;
        const qint32 length = std::max<qint32>(shape.nameLength, 0);
        if (shape.nameStart >= kFar || length >= kFarLength) {
            line.nameStart = kFar;
            line.nameLength = kFarLength;
            line.asciiName = 0;
            return;
        }
        line.nameStart = quint8(shape.nameStart);
        line.nameLength = quint16(length);
        line.asciiName = shape.ascii;
    }
    struct Section {
        Line header;       // unused for the lines before the first section
        quint32 begin = 0; // its first line of the file; the next section's begin ends it
    };
    // A name as the line holds it.
    struct Name {
        const char* bytes = nullptr;
        qsizetype size = 0;
        bool utf8 = false;
        bool ascii = false;
    };

    const char* data(const Line& line) const {
        return (line.added ? added_.data() : bytes_.data()) + line.start;
    }
    bool isUtf8(const Line& line) const { return line.added ? line.utf8 : utf8_; }
    Name nameOf(const Line& line) const {
        if (line.nameStart == kFar)
            return farNameOf(line);
        return Name{data(line) + line.nameStart, qsizetype(line.nameLength), isUtf8(line),
                    bool(line.asciiName)};
    }
    // Where an entry's value starts.
    const char* valueStart(const Line& line) const;
    // Returns false when the value was in quotes.
    bool valueAt(const Line& line, QString* value) const;
    // Encodes the parts as one new line.
    Line addText(std::initializer_list<QStringView> parts);
    // The end of the section's lines of the file.
    quint32 fileEnd(int section) const;
    // Where added lines go: after the section's last entry among its lines of the file.
    quint32 insertionPoint(int section) const;
    bool inSection(quint32 line, int section) const;
    const std::vector<quint32>* extrasOf(int section) const {
        if (extras_.isEmpty())
            return nullptr;
        const auto found = extras_.constFind(section);
        return found == extras_.cend() ? nullptr : &*found;
    }
    // Adds a line at the end of the section's lines.
    quint32 appendLine(int section, const Line& line);
    // Replaces the line at index, keeping the added bytes from growing without end.
    void replaceLine(quint32 index, const Line& line);
    // Adds a section at the end; returns its index.
    int appendSection(QStringView name);
    // Every line of the file is in.
    void endFileLines();

    PodArray<char> bytes_; // the file's bytes, as read
    PodArray<char> added_; // the bytes of added and changed lines, one after another
    PodArray<Line> lines_; // the file's lines, then the lines added since
    PodArray<Section> sections_;
    quint32 fileLines_ = 0;
    qint32 fileSections_ = 0;
    bool utf8_ = false; // the file's charset
    mutable QString scratch_;

private:
    Name farNameOf(const Line& line) const;
    void addOtherFileLine(qsizetype start, qsizetype length, const Shape& shape);
    // Drops the bytes of added lines that were changed again.
    void compactAdded();

    qsizetype unused_ = 0; // bytes of added_ that no line holds any more
    // The lines added to a section since the read, by section: few sections have any.
    QHash<qint32, std::vector<quint32>> extras_;
    PodArray<qint32> addedOwner_; // the section of each line added since the read
    QString lineScratch_;
    mutable qint8 fileFits_ = -1; // fileFitsCodePage(), once known
};

// The end of the line that starts at p: the first CR or LF, or end.
inline const char* lineEnd(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The line end at e: CRLF, CR or LF, or none at the end.
inline qsizetype endingAt(const char* e, const char* end) {
    if (e == end)
        return 0;
    return *e == '\r' && e + 1 < end && e[1] == '\n' ? 2 : 1;
}

// Calls f(line, size) for every line of a piece, without its line end.
template <class F> bool eachLine(const Lines::Piece& piece, F&& f) {
    if (piece.kind != Lines::Kind::Other)
        return f(piece.data, piece.size);
    const char* p = piece.data;
    const char* const end = p + piece.size;
    while (p < end) {
        const char* e = lineEnd(p, end);
        if (!f(p, e - p))
            return false;
        p = e + endingAt(e, end);
    }
    return true;
}

// Inline: a list's read and write ask for them at every entry.
// The first "=" follows the key and the blanks after it.
inline const char* Lines::valueStart(const Line& line) const {
    const Name name = nameOf(line);
    const char* p = name.bytes + name.size;
    if (name.size == 0 || *p != '=')
        p = static_cast<const char*>(std::memchr(data(line), '=', line.length));
    return p + 1;
}

inline bool Lines::valueAt(const Line& line, QString* value) const {
    const char* p = valueStart(line);
    qsizetype n = data(line) + line.length - p;
    trimAndUnquote(p, n, false);
    const qsizetype trimmed = n;
    trimAndUnquote(p, n, true);
    // Code page 932 reads ASCII as fast as Latin-1 does: one pass over the bytes, not two.
    if (isUtf8(line) && isAscii(p, n))
        *value = QLatin1StringView(p, n);
    else
        settings::text::decodeInto(*value, p, n, isUtf8(line));
    return n == trimmed;
}

inline bool Lines::inSection(quint32 line, int section) const {
    if (line < fileLines_)
        return line >= sections_[section].begin && line < fileEnd(section);
    return addedOwner_[line - fileLines_] == section;
}

template <class F> bool Lines::eachPiece(F&& f) const {
    auto put = [&](const Line& line) {
        const char* p = data(line);
        const qsizetype n = line.length;
        const bool crlf = !line.added && line.kind != Kind::Other &&
                          qsizetype(line.start) + n + 1 < bytes_.size() && p[n] == '\r' &&
                          p[n + 1] == '\n';
        return f(Piece{p, n, line.kind, isUtf8(line), !line.added, crlf});
    };
    for (qint32 s = 0; s < qint32(sections_.size()); ++s) {
        const Section& sec = sections_[s];
        if (s > 0 && !put(sec.header))
            return false;
        const quint32 end = fileEnd(s);
        const std::vector<quint32>* extra = extrasOf(s);
        const quint32 at = extra ? insertionPoint(s) : end;
        for (quint32 i = sec.begin; i < at; ++i)
            if (!put(lines_[i]))
                return false;
        if (extra)
            for (quint32 i : *extra)
                if (!put(lines_[i]))
                    return false;
        for (quint32 i = at; i < end; ++i)
            if (!put(lines_[i]))
                return false;
    }
    return true;
}

} // namespace settings::ini
