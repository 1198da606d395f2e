// SPDX-License-Identifier: MIT
#pragma once
// Reads a file into a Document block by block, never holding it whole: a list's entries go
// straight into its string list, a long line straight into the document's bytes, and a run of
// lines that are neither entries nor sections is one record, its empty lines a count, so that
// what a load holds is bounded by the file's size whatever it holds.

#include "Document.h"
#include "TextBlocks.h"

namespace ini {

class Document::Reader {
public:
    Reader(Document& d, const Source& source, qint64 sizeHint);
    // Reads to the file's end; false when source reports an error.
    bool run();

private:
    bool fill();
    bool readByteOrderMark();
    // Handles every whole line in the buffer.
    void handleBuffered();
    void handle(const char* p, qsizetype n);
    // A line of the file; kept tells that its bytes are the last of raw_ already.
    void handleLine(const char* p, qsizetype n, bool kept);
    void emptyLines(qsizetype count);
    void place(const Line& line);
    void unkeep(qsizetype n);

    bool bareValue(const char* p, qsizetype n, QString* value);
    qsizetype countBefore(const Section& s, QByteArrayView key) const;
    bool startRun(const char* p, qsizetype n, const Line& line);
    bool extendRun(const char* p, qsizetype n);
    void closeRun();

    Document& d_;
    const Source& source_;
    // Bytes that cannot reach a list's entries: no count key reserves beyond them.
    const qint64 limit_;
    QByteArray buffer_;
    qsizetype have_ = 0;    // bytes in buffer_
    qsizetype at_ = 0;      // the first not yet handled
    qsizetype nl_ = -1;     // the next "\n" at or after at_, have_ when none, -1: not looked for
    qsizetype clean_ = 0;   // [at_, clean_) holds no line end: a long line is not searched again
    qsizetype spilled_ = 0; // bytes of the line being read already at the end of raw_
    bool end_ = false;
    int current_ = 0;  // the section the lines go to
    int openRun_ = -1; // the list whose next entry the next line may be
    TextBlocks blocks_;
    QByteArray bytes_;
    // The open list's entries go into room made for as many as its count key tells.
    QString* entries_ = nullptr;
    qsizetype filled_ = 0;
};

} // namespace ini
