// SPDX-License-Identifier: MIT
#include "Lines.h"

#include "Syntax.h"

#include <settings/text/Text.h>

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace settings::ini {

Lines::Name Lines::farNameOf(const Line& line) const {
    const char* p = data(line);
    const bool utf8 = isUtf8(line);
    const Shape shape = shapeOf(p, line.length, utf8);
    return Name{p + shape.nameStart, std::max<qsizetype>(shape.nameLength, 0), utf8, shape.ascii};
}

// In code page 932 when its bytes read back as the same text, else in UTF-8, whose bytes always
// do.
Lines::Line Lines::addText(std::initializer_list<QStringView> parts) {
    qsizetype units = 0;
    for (QStringView part : parts)
        units += part.size();
    const qsizetype from = added_.size();
    added_.resize(from + units * 3);
    char* const begin = added_.data() + from;
    Line line;
    line.added = 1;
    line.start = quint32(from);
    // Part by part while no byte that does not decode is among them: such a byte may read back
    // otherwise next to its neighbours, and the whole line is looked at then.
    bool escapes = false;
    char* o = begin;
    for (QStringView part : parts)
        if (o)
            o = settings::text::encodeCp932(part, o, &escapes);
    if (!o || escapes) {
        QString& text = lineScratch_;
        text.resize(0); // keeps its room: clear() would free it
        for (QStringView part : parts)
            text += part;
        o = settings::text::encodeExact(text, begin, false, scratch_);
        if (!o) {
            line.utf8 = 1;
            o = settings::text::encodeExact(text, begin, true, scratch_);
        }
    }
    line.length = quint32(o - begin);
    added_.resize(from + line.length);
    setShape(line, shapeOf(begin, line.length, line.utf8));
    return line;
}

quint32 Lines::fileEnd(int section) const {
    if (section >= fileSections_)
        return 0;
    return section + 1 < fileSections_ ? sections_[section + 1].begin : fileLines_;
}

quint32 Lines::insertionPoint(int section) const {
    const quint32 begin = sections_[section].begin;
    quint32 at = fileEnd(section);
    while (at > begin && lines_[at - 1].kind != Kind::Entry)
        --at;
    return at;
}

quint32 Lines::appendLine(int section, const Line& line) {
    const quint32 index = quint32(lines_.size());
    lines_.push_back(line);
    addedOwner_.push_back(section);
    extras_[section].push_back(index);
    return index;
}

void Lines::replaceLine(quint32 index, const Line& line) {
    Line& old = lines_[index];
    if (old.added)
        unused_ += old.length;
    old = line;
    // Each save of a changed list leaves its old lines' bytes behind: they go once they are most.
    if (unused_ > (qsizetype(1) << 20) && unused_ > added_.size() / 2)
        compactAdded();
}

int Lines::appendSection(QStringView name) {
    if (sections_.empty())
        sections_.push_back(Section{});
    Section added;
    added.header = addText({u"[", name, u"]"});
    added.header.kind = Kind::Header;
    sections_.push_back(added);
    return int(sections_.size()) - 1;
}

void Lines::takeFile(PodArray<char>&& bytes, bool utf8) {
    bytes_ = std::move(bytes);
    utf8_ = utf8;
    sections_.push_back(Section{});
    fileSections_ = 1;
}

void Lines::addOtherFileLine(qsizetype start, qsizetype length, const Shape& shape) {
    const Kind kind = shape.header ? Kind::Header : shape.equals >= 0 ? Kind::Entry : Kind::Other;
    if (kind == Kind::Header) {
        Section s;
        s.header.start = quint32(start);
        s.header.length = quint32(length);
        setShape(s.header, shape);
        s.begin = quint32(lines_.size());
        sections_.push_back(s);
        fileSections_ = qint32(sections_.size());
        return;
    }
    // A run of lines that are neither entries nor sections is one record, however many lines it
    // holds, so that a file of empty lines costs no more than its bytes.
    if (kind == Kind::Other && quint32(lines_.size()) > sections_[fileSections_ - 1].begin) {
        Line& last = lines_[lines_.size() - 1];
        if (last.kind == Kind::Other && qsizetype(last.start) + last.length == start) {
            last.length += quint32(length);
            return;
        }
    }
    Line line;
    line.start = quint32(start);
    line.length = quint32(length);
    setShape(line, shape);
    lines_.push_back(line);
}

void Lines::endFileLines() {
    fileLines_ = quint32(lines_.size());
    lines_.squeeze();
    sections_.squeeze();
}

// In place, so that the pages the buffer has are used again rather than new ones made.
void Lines::compactAdded() {
    std::vector<Line*> live;
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].added)
            live.push_back(&lines_[i]);
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].header.added)
            live.push_back(&sections_[i].header);
    // By where their bytes are, merging the runs in which they are so already: lines changed in
    // order, as a list is, make a few long runs.
    auto earlier = [](const Line* a, const Line* b) { return a->start < b->start; };
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < live.size(); ++i)
        if (live[i]->start < live[i - 1]->start)
            runs.push_back(i);
    runs.push_back(live.size());
    while (runs.size() > 2) {
        std::vector<size_t> merged{0};
        for (size_t j = 0; j + 1 < runs.size(); j += 2) {
            const size_t end = j + 2 < runs.size() ? runs[j + 2] : runs[j + 1];
            std::inplace_merge(live.begin() + qsizetype(runs[j]),
                               live.begin() + qsizetype(runs[j + 1]), live.begin() + qsizetype(end),
                               earlier);
            merged.push_back(end);
        }
        runs = std::move(merged);
    }
    quint32 at = 0;
    for (Line* line : live) {
        if (line->start != at)
            std::memmove(added_.data() + at, added_.data() + line->start, line->length);
        line->start = at;
        at += line->length;
    }
    added_.resize(at);
    unused_ = 0;
}

bool Lines::fileFitsCodePage() const {
    if (!utf8_)
        return true;
    if (fileFits_ < 0) {
        QString text;
        QString scratch;
        QByteArray bytes;
        fileFits_ = eachPiece([&](const Piece& piece) {
            if (!piece.fromFile)
                return true;
            return eachLine(piece, [&](const char* p, qsizetype n) {
                if (isAscii(p, n))
                    return true;
                settings::text::decodeInto(text, p, n, true);
                bytes.resize(text.size() * 2);
                return settings::text::encodeExact(text, bytes.data(), false, scratch) != nullptr;
            });
        });
    }
    return fileFits_ != 0;
}

} // namespace settings::ini
