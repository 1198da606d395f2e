// SPDX-License-Identifier: MIT
#pragma once
// The text of one INI file held in memory. It reads the file the way the Windows profile
// functions do, so a file written by the Windows program reads as it did there, and it changes
// only the lines it must: every other line is written back byte for byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <utility>
#include <vector>

namespace initext {

// Code page 932 as the file reads it: bytes that do not decode read as U+DC80..U+DCFF.
QString decodeCodePage932(QByteArrayView bytes);

// Blanks are spaces and tabs.
QStringView trimBlanks(QStringView s);
// What a read gives for the text after "=": blanks trimmed, then one pair of matching outer
// quotes removed.
QStringView valueOf(QStringView stored);

// The file is code page 932, or UTF-8 when it starts with a byte-order mark. Bytes that do not
// decode read as U+DC80..U+DCFF (one per byte). A line that changes encoding when the file does
// keeps its text exactly: such a byte is carried as itself where it still reads so, and in UTF-8
// as its unit's three bytes otherwise; a file that code page 932 cannot hold so is UTF-8.
class Document {
public:
    static Document parse(QByteArray file);
    // Hands the file to write to sink in large blocks, stopping when sink returns false: code
    // page 932 when every line reads back the same in it, else UTF-8 with a byte-order mark;
    // every line ends in CRLF.
    bool write(const std::function<bool(const char* data, qsizetype size)>& sink) const;

    // The value of the first matching key in the first matching section.
    bool find(QStringView section, QStringView key, QString* value) const;
    // Replaces the text after "=" of the key, or adds the key after the last key of its section,
    // or adds the section at the end.
    void setStored(QStringView section, QStringView key, QStringView stored);
    // The highest i for which the section holds the key listKey + "." + i (i in decimal, no
    // leading zeros), or -1.
    int lastListIndex(QStringView section, QStringView listKey) const;

    // Every section and key that find() reaches, in file order, as the file spells them.
    std::vector<std::pair<QString, QString>> keys() const;

    bool changed() const { return changed_; }
    // The text now is what the file holds.
    void markSaved() { changed_ = false; }
    // The bytes parsed.
    const QByteArray& source() const { return raw_; }

private:
    // A line of the file (bytes of raw_) or one added or changed since (bytes in added_).
    struct Line {
        qint32 start = 0;
        qint32 length = 0;
        qint32 chunk = -1;     // index in added_, or -1 for a line of the file
        qint32 keyStart = 0;   // the trimmed key, or section name, within the line
        qint32 keyLength = -1; // -1: neither an entry nor a section line
        qint32 equals = -1;    // the "=" of an entry line
        bool first = false;    // the first line of its section with this key: the one that counts
        bool asciiKey = true;  // the key's bytes are ASCII: they compare without decoding
        bool utf8 = false;     // an added line that code page 932 could not hold
    };
    struct Section {
        Line header; // unused for the lines before the first section
        std::vector<Line> lines;
        int lastKey = -1;
    };
    // Open addressing over (group, name): group -1 holds the sections, group s the keys of
    // section s. Names are compared through the lines, so nothing is copied.
    struct Slot {
        quint32 hash = 0;
        qint32 group = 0;
        qint32 value = -1; // section index, or line index within the section; -1 when free
    };
    // A name as the line holds it: ASCII bytes, or text.
    struct Name {
        const char* bytes = nullptr;
        const QChar* units = nullptr;
        qsizetype size = 0;
    };
    // Added lines are written into large blocks, not one allocation each.
    struct Chunk {
        QByteArray bytes; // its size is the capacity
        qsizetype used = 0;
    };

    const char* data(const Line& line) const;
    bool isUtf8(const Line& line) const;
    void decodeInto(QString& out, const char* bytes, qsizetype size, bool utf8) const;
    bool readsAs(const char* bytes, qsizetype n, bool utf8, QStringView text) const;
    Name nameOf(const Line& line, QString& scratch) const;
    Line addText(std::initializer_list<QStringView> parts);
    const Line& entry(qint32 group, qint32 value) const;
    static quint32 hashOf(qint32 group, const Name& name);
    static bool same(const Name& a, const Name& b);
    static Name textName(QStringView text);
    int lookup(qint32 group, QStringView name) const;
    void insertName(qint32 group, const Line& line, qint32 value); // keeps an existing one
    void insertHashed(qint32 group, qint32 value, quint32 hash, const Name& name);
    void reserve(size_t names);
    void addLine(int section, const Line& line);
    int sectionIndex(QStringView name) const;
    int keyIndex(int section, QStringView key) const;
    bool rawFitsCodePage() const;

    QByteArray raw_;
    bool utf8_ = false; // the file's charset
    std::vector<Chunk> added_;
    std::vector<Section> sections_{Section{}};
    std::vector<Slot> slots_ = std::vector<Slot>(16);
    size_t used_ = 0;
    bool changed_ = false;
    // The section and key found last: reads and writes mostly go through a file in order, so
    // the next key is usually on the next line and the index is not needed.
    mutable int cursorSection_ = -1;
    mutable QString cursorSectionName_; // as it was asked for
    mutable int cursorLine_ = -1;
    mutable QString scratch_;
    QString lineScratch_;
    mutable qint8 rawFits_ = -1; // every line of a UTF-8 file reads back the same in code page 932
};

} // namespace initext
