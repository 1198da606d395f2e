// SPDX-License-Identifier: MIT
#pragma once
// The text of one INI file held in memory. It reads the file the way the Windows profile
// functions do, so a file written by the Windows program reads as it did there, and it changes
// only the lines it must: every other line is written back byte for byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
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
    // Fills into with at most room bytes of the file; returns how many, 0 at its end, -1 on an
    // error.
    using Source = std::function<qsizetype(char* into, qsizetype room)>;
    // Reads the file block by block, never holding it whole: the entries of a list go straight
    // into its string list. sizeHint (the file's size) bounds what a count key may reserve.
    // Returns false, leaving an empty document, when source reports an error.
    static bool read(Document* out, const Source& source, qint64 sizeHint);
    static Document parse(QByteArrayView file);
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

    // The values of listKey.0 .. listKey.(n-1) as find() gives them, when they are the first n
    // entries of a list held whole (one line after another, from 0, stored bare); the list shares
    // them. False otherwise: find() each one then.
    bool findList(QStringView section, QStringView listKey, int n, QStringList* values) const;
    // Does what setStored(section, listKey + "." + i, values[i]) for each i in turn does, where
    // every value that must be written is stored bare (no line break, no outer blanks or quotes),
    // and returns true. Returns false, changing nothing, when one would not be. A list that did
    // not change costs nothing when values shares the list findList() gave.
    bool setList(QStringView section, QStringView listKey, const QStringList& values);

    bool changed() const { return changed_; }
    // The text now is what the file holds.
    void markSaved() { changed_ = false; }

private:
    // A line of the file (bytes of raw_) or one added or changed since (bytes in added_), or a
    // list held whole (run >= 0). Consecutive lines of the file that are neither entries nor
    // sections are one record, their line ends CRLF within it, and the empty lines after them
    // a count.
    struct Line {
        qint32 start = 0;
        qint32 length = 0;
        qint32 chunk = -1;     // index in added_, or -1 for a line of the file
        qint32 run = -1;       // index in runs_: the lines of a whole list
        qint32 keyStart = 0;   // the trimmed key, or section name, within the line
        qint32 keyLength = -1; // -1: neither an entry nor a section line
        qint32 equals = -1;    // the "=" of an entry line
        qint32 emptyAfter = 0; // neither an entry nor a section: empty lines that follow it
        bool first = false;    // the first line of its section with this key: the one that counts
        bool asciiKey = true;  // the key's bytes are ASCII: they compare without decoding
        bool utf8 = false;     // an added line that code page 932 could not hold
    };
    struct Section {
        Line header;       // unused for the lines before the first section
        QList<Line> lines; // grows in place (Line is trivially copied), so a long file is
                           // never copied line by line
        int lastKey = -1;
        std::vector<qint32> runLines; // the lines that are lists held whole, in order
    };
    // The entries key.0, key.1, ... of one list on consecutive lines, each exactly the line a
    // write of its value makes: the file's bytes are not kept, the values are, shared with the
    // lists read from them. No other line of the section has one of these keys.
    struct Run {
        QByteArray key; // ASCII, as spelled
        QStringList values;
        mutable qint8 fits =
            -1; // every value reads back the same in code page 932; -1: not known yet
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
    bool runFits(const Run& run) const;
    // The line of the section that holds listKey's list whole, or -1.
    int runLine(int section, QStringView listKey) const;
    // The list and index that hold key (listKey.i), if a list held whole does.
    bool runEntry(int section, QStringView key, int* line, qsizetype* index) const;
    // The index i of a line whose key is listKey.i, or -1; text holds the key.
    qsizetype entryIndexOf(const Line& line, QString& text, QStringView* listKey) const;
    // Whether a line of the section other than a whole list has key listKey.i, from <= i < to.
    bool ordinaryEntryIn(int section, QStringView listKey, qsizetype from, qsizetype to) const;
    void setRunValue(Run& run, qsizetype index, const QString& value);
    int addSection(QStringView name);
    // Turns a list held whole back into lines of the file, then rebuilds the index.
    void expandRun(int section, int line);
    void rebuildIndex();
    // Appends key.index=value in the encoding; false when code page 932 cannot hold the value.
    bool encodeRunEntry(const Run& run, qsizetype index, bool utf8, QByteArray& out) const;
    // The shape of a line of the file that would be kept next in raw_.
    Line shapeLine(const char* bytes, qsizetype length) const;
    // A line of the file, kept in raw_.
    Line keepLine(const char* bytes, qsizetype length);

    QByteArray raw_;    // the lines kept, each followed by CRLF
    bool utf8_ = false; // the file's charset
    std::vector<Chunk> added_;
    std::vector<Section> sections_{Section{}};
    std::vector<Run> runs_;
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
