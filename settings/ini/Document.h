// SPDX-License-Identifier: MIT
#pragma once
// The text of one INI file held in memory. It reads the file the way the Windows profile
// functions do, so a file written by the Windows program reads as it did there, and it changes
// only the lines it must: every other line is written back byte for byte.
//
// The file's bytes are held once, as read; each line is a small record over them, and a line
// added or changed since has its bytes in one added buffer. A section is a range of those records
// and one index over the whole document finds sections and keys by name, comparing names where
// the lines hold them. Its rooms: Document.cpp finds and changes entries, Index.cpp finds names,
// Reader.cpp reads a file in, Writer.cpp writes it out; line syntax is in Syntax.h, the encodings
// in settings/text/.

#include "PodArray.h"
#include "Syntax.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <functional>

namespace settings::ini {

// The file is code page 932, or UTF-8 when it starts with a byte-order mark. Bytes that do not
// decode read as U+DC80..U+DCFF (one per byte). A line that changes encoding when the file does
// keeps its text exactly: such a byte is carried as itself where it still reads so, and in UTF-8
// as its unit's three bytes otherwise; a file that code page 932 cannot hold so is UTF-8.
class Document {
public:
    Document() = default;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // Fills into with at most room bytes of the file; returns how many, 0 at its end, -1 on an
    // error.
    using Source = std::function<qsizetype(char* into, qsizetype room)>;
    // Reads the file; sizeHint (the file's size) is the room asked for at once. Returns false,
    // leaving an empty document, when source reports an error.
    static bool read(Document* out, const Source& source, qint64 sizeHint);
    // Hands the file to write to sink in large blocks, stopping when sink returns false: code
    // page 932 when every line reads back the same in it, else UTF-8 with a byte-order mark;
    // every line ends in CRLF.
    using Sink = std::function<bool(const char* data, qsizetype size)>;
    bool write(const Sink& sink) const;

    // The value of the first matching key in the first matching section.
    bool find(QStringView section, QStringView key, QString* value) const;
    // Whether find() would find the key.
    bool has(QStringView section, QStringView key) const;
    // Calls found(i, value) for every i from 0 to n - 1 in turn for which find() finds the key
    // listKey + "." + i, with the value it finds. Entries on lines one after another, as a list
    // is written, are found without building their keys.
    // asStored, when given, is cleared when a value found was not its line's text after "=" as
    // it stands, blanks trimmed (it was in quotes).
    using Found = std::function<void(int i, QString& value)>;
    void findEach(QStringView section, QStringView listKey, int n, const Found& found,
                  bool* asStored = nullptr) const;
    // Replaces the text after "=" of the key, or adds the key after the last key of its section,
    // or adds the section at the end.
    void setStored(QStringView section, QStringView key, QStringView stored);
    // The highest i for which the section holds the key listKey + "." + i (i in decimal, no
    // leading zeros), or -1.
    int lastListIndex(QStringView section, QStringView listKey) const;

    // A number that changes whenever the lines of the section change, and differs between
    // documents: the same number later means the section holds the same text. (A section not
    // there gives the document's number, which its adding changes.)
    quint64 generation(QStringView section) const;

    bool changed() const { return changed_; }
    // The text now is what the file holds.
    void markSaved() { changed_ = false; }

    // ---- the lines, in the order they are written

    enum class Kind : quint8 { Header, Entry, Other };
    struct Piece {
        const char* data;
        qsizetype size;
        Kind kind;
        bool utf8;     // the bytes' encoding
        bool fromFile; // the bytes are the file's, followed there by what followed them
        // Other: one or more lines that are neither entries nor sections, each with its line end
        // (CR, LF or CRLF), except perhaps the file's last line.
        int section; // its index: 0 for the lines before the first section
        // A header or entry of the file that CRLF follows there.
        bool crlfAfter;
    };
    // Calls f for every line, or run of other lines, in order; stops when f returns false.
    template <class F> bool eachPiece(F&& f) const;
    // Whether the file read was UTF-8.
    bool fileUtf8() const { return utf8_; }
    // Whether the section at index is the one find() reaches by its name.
    bool reachable(int section) const;
    // Whether every line of the file reads back the same in code page 932.
    bool fileFitsCodePage() const;

    // ---- what the reader builds a document with, in this order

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
    // Every line is in: the index is made.
    void endFile();

private:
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
    void addOtherFileLine(qsizetype start, qsizetype length, const Shape& shape);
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
    // A name on its way into the index.
    struct Pending {
        quint32 line;
        quint32 hash;
        Name name;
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
    Name farNameOf(const Line& line) const;
    // Where an entry's value starts.
    const char* valueStart(const Line& line) const;
    // Returns false when the value was in quotes.
    bool valueAt(const Line& line, QString* value) const;
    // A list's key, and its bytes when it is ASCII: most names are the same byte for byte.
    struct ListKey {
        explicit ListKey(QStringView key);
        // Over bytes another holds.
        ListKey(QStringView key, QByteArrayView ascii) : text(key), bytes(ascii) {}
        QStringView text;
        QByteArray own;
        QByteArrayView bytes; // empty when the key is not ASCII
    };
    // Whether the first key.text.size() bytes of an ASCII name are the list's key.
    bool startsWithKey(const Name& name, const ListKey& key) const;
    // Whether line's key is the list's key + "." + the digits.
    bool isEntry(const Line& line, const ListKey& key, const char* digits, qsizetype n) const;
    // Whether line's key may be the list's key + "." + some digits.
    bool mayBeListEntry(const Line& line, const ListKey& key) const;
    // findEach() over a section whose keys the index does not hold, reading its lines in order;
    // returns the i at which it had to stop (n when it did not).
    int findInOrder(int section, const ListKey& key, int n, const Found& found,
                    bool& asStored) const;
    Line addText(std::initializer_list<QStringView> parts);
    quint32 fileEnd(int section) const;
    // Where added lines go: after the section's last entry among its lines of the file.
    quint32 insertionPoint(int section) const;
    int addSection(QStringView name);
    // Drops the bytes of added lines that were changed again.
    void compactAdded();
    void addLineTo(int section, const Line& line);

    // ---- Index.cpp
    static quint32 hashOf(QStringView name, quint32 seed);
    quint32 hashOf(const Name& name, quint32 seed) const;
    bool sameName(const Name& name, QStringView text) const;
    bool sameName(const Name& a, const Name& b) const;
    // The section named name, or -1.
    int findSection(QStringView name) const;
    // The line of key name in section, or -1.
    qint64 findKey(int section, QStringView name) const;
    // A section of so few lines of the file is searched through: the index holds no key of
    // them, so that a file of many small sections costs little more than its bytes.
    static constexpr quint32 kSmallSection = 4;
    // The keys of a longer section go into the index once looking through its lines would cost
    // more than the file's lines once over, counting every such search: a file read in order,
    // and looked up a few times besides, never hashes its keys (five lists of 100,000 entries:
    // the index took 15 of the load's 100 ms, and 5 MB).
    bool keysIndexed(int section) const { return sections_[section].header.indexed; }
    void indexKeys(int section) const;
    // The line of key name among the section's file lines, or -1.
    qint64 searchThrough(int section, QStringView name) const;
    // A list written in order: key + "." + i for i = 0, 1, ... in a section whose keys the index
    // does not hold, each found after the one before as findInOrder() finds them.
    struct Chain {
        int section = -1;
        QString key;
        QByteArray bytes;
        QString next;   // the key of the entry asked for next, as it is asked for
        quint32 at = 0; // the line to look on from
    };
    mutable Chain chain_;
    // The line of name when it is the chain's next entry, or -1 (then looked up otherwise).
    qint64 findInChain(int section, QStringView name) const;
    mutable qint64 searchBudget_ = 0; // lines: the file's lines, less those searched through
    bool small(int section) const {
        return fileEnd(section) - sections_[section].begin <= kSmallSection;
    }
    // Whether a line of the section's file lines before line has the same key.
    bool keyBefore(int section, quint32 line) const;
    bool inSection(quint32 line, int section) const;
    // Adds the name unless the index holds it already: the first one wins.
    void indexSection(int section) const;
    void indexSection(int section, const Name& name, quint32 hash) const;
    // Sections are searched through by name until that has cost as much as this many searches
    // of them all: a program reads a few sections, and a file of a million of them then needs no
    // index of their names (1,000,000 one-key sections: 10 MB less, 2.7 times the file's size
    // at its peak where it was 3.4 times).
    static constexpr qint64 kSectionSearches = 16;
    void indexSections() const;
    mutable bool sectionsIndexed_ = false;
    mutable qint64 sectionBudget_ = 0; // sections that may still be searched through
    void indexKey(int section, quint32 line) const;
    void indexKey(int section, quint32 line, const Name& name, quint32 hash) const;
    void rebuildIndex();
    void growIndex(qsizetype names) const;
    void place(quint32 hash, quint32 value) const;

    PodArray<char> bytes_; // the file's bytes, as read
    PodArray<char> added_; // the bytes of added and changed lines, one after another
    qsizetype unused_ = 0; // bytes of added_ that no line holds any more
    PodArray<Line> lines_; // the file's lines, then the lines added since
    PodArray<Section> sections_;
    // The lines added to a section since the read, by section: few sections have any.
    QHash<qint32, std::vector<quint32>> extras_;
    const std::vector<quint32>* extrasOf(int section) const {
        if (extras_.isEmpty())
            return nullptr;
        const auto found = extras_.constFind(section);
        return found == extras_.cend() ? nullptr : &*found;
    }
    PodArray<qint32> addedOwner_; // the section of each line added since the read
    quint32 fileLines_ = 0;
    qint32 fileSections_ = 0;
    // The index: open addressing, each slot a name's hash and its line (or its section, with the
    // high bit set); kEmpty marks a free slot.
    struct Slot {
        quint32 hash;
        quint32 value;
    };
    static constexpr quint32 kEmpty = 0xFFFFFFFFu;
    static constexpr quint32 kSectionBit = 0x80000000u;
    // What the index holds is made as it is needed, by reads too.
    mutable PodArray<Slot> slots_;
    mutable qsizetype names_ = 0;
    // The line found last: lists are read and written in order, and the next key is most often
    // on the next line.
    mutable quint32 lastFound_ = kEmpty;
    // The sections asked for lately, by the names they were asked for by; -1 for none.
    struct Recent {
        QString name;
        int section = -1;
    };
    static constexpr int kRecent = 8;
    mutable Recent recent_[kRecent];
    mutable int recentNext_ = 0;
    int lookUpSection(QStringView name) const;
    bool utf8_ = false; // the file's charset
    bool changed_ = false;
    mutable QString scratch_;
    mutable QString scratch2_;
    QString lineScratch_;
    mutable qint8 fileFits_ = -1; // fileFitsCodePage(), once known
    static quint64 nextGeneration();
    quint64 generation_ = nextGeneration();
    // The sections changed since the read, with their generation.
    QHash<qint32, quint64> changedSections_;
    // A section changed again before anyone asked for its generation keeps the one it has: a
    // list's write changes one section entry by entry.
    mutable bool generationSeen_ = true;
    qint32 lastTouched_ = -1;
    void touch(int section) {
        if (section == lastTouched_ && !generationSeen_)
            return;
        changedSections_.insert(section, nextGeneration());
        lastTouched_ = section;
        generationSeen_ = false;
    }
};

template <class F> bool Document::eachPiece(F&& f) const {
    auto put = [&](const Line& line, int s) {
        const char* p = data(line);
        const qsizetype n = line.length;
        const bool crlf = !line.added && line.kind != Kind::Other &&
                          qsizetype(line.start) + n + 1 < bytes_.size() && p[n] == '\r' &&
                          p[n + 1] == '\n';
        return f(Piece{p, n, line.kind, isUtf8(line), !line.added, s, crlf});
    };
    for (qint32 s = 0; s < qint32(sections_.size()); ++s) {
        const Section& sec = sections_[s];
        if (s > 0 && !put(sec.header, s))
            return false;
        const quint32 end = fileEnd(s);
        const std::vector<quint32>* extra = extrasOf(s);
        const quint32 at = extra ? insertionPoint(s) : end;
        for (quint32 i = sec.begin; i < at; ++i)
            if (!put(lines_[i], s))
                return false;
        if (extra)
            for (quint32 i : *extra)
                if (!put(lines_[i], s))
                    return false;
        for (quint32 i = at; i < end; ++i)
            if (!put(lines_[i], s))
                return false;
    }
    return true;
}

} // namespace settings::ini
