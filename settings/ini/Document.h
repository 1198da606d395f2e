// SPDX-License-Identifier: MIT
#pragma once
// The text of one INI file held in memory. It reads the file the way the Windows profile
// functions do, so a file written by the Windows program reads as it did there, and it changes
// only the lines it must: every other line is written back byte for byte.
//
// Its rooms: Lines.h holds the lines as records over the file's bytes, Index.h finds sections
// and keys by name, Document.cpp finds and changes entries, Reader.cpp reads a file in,
// Writer.cpp writes it out; line syntax is in Syntax.h, the encodings in settings/text/.

#include "Index.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>

namespace settings::ini {

// The file is code page 932, or UTF-8 when it starts with a byte-order mark. Bytes that do not
// decode read as U+DC80..U+DCFF (one per byte). A line that changes encoding when the file does
// keeps its text exactly: such a byte is carried as itself where it still reads so, and in UTF-8
// as its unit's three bytes otherwise; a file that code page 932 cannot hold so is UTF-8.
class Document : private Index {
public:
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
    using Found = Index::Found;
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

    // The lines, in the order they are written.
    using Lines::eachPiece;
    using Lines::fileFitsCodePage;
    using Lines::Kind;
    using Lines::Piece;

    // What the reader builds a document with, in this order: the file's bytes, each of its
    // lines, and the end of them.
    using Lines::addFileLine;
    using Lines::takeFile;
    void endFile() {
        endFileLines();
        rebuildIndex();
    }

private:
    void addLineTo(int section, const Line& line);
    static quint64 nextGeneration();
    // A section changed again before anyone asked for its generation keeps the one it has: a
    // list's write changes one section entry by entry. With a new generation for each change, the
    // save of five lists of 100,000, all changed, ran 3.051 G instructions where it runs 2.970 G.
    void touch(int section) {
        if (section == lastTouched_ && !generationSeen_)
            return;
        changedSections_.insert(section, nextGeneration());
        lastTouched_ = section;
        generationSeen_ = false;
    }

    bool changed_ = false;
    quint64 generation_ = nextGeneration();
    // The sections changed since the read, with their generation.
    QHash<qint32, quint64> changedSections_;
    mutable bool generationSeen_ = true;
    qint32 lastTouched_ = -1;
};

} // namespace settings::ini
