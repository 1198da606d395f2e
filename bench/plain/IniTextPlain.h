// SPDX-License-Identifier: MIT
#pragma once
// The text of one INI file held in memory. It reads the file the way the Windows profile
// functions do, so a file written by the Windows program reads as it did there, and it changes
// only the lines it must: every other line is written back byte for byte.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace initext_plain {

// Blanks are spaces and tabs.
QStringView trimBlanks(QStringView s);
// What a read gives for the text after "=": blanks trimmed, then one pair of matching outer
// quotes removed.
QStringView valueOf(QStringView stored);

// The file is code page 932, or UTF-8 when it starts with a byte-order mark. Bytes that do not
// decode read as U+DC80..U+DCFF (one per byte) and are written back as the same bytes.
class Document {
public:
    static Document parse(QByteArray file);
    // Hands the file to write to sink piece by piece, stopping when sink returns false: code
    // page 932 when every line fits it unchanged, else UTF-8 with a byte-order mark; every line
    // ends in CRLF.
    bool write(const std::function<bool(const char* data, qsizetype size)>& sink) const;

    // The value of the first matching key in the first matching section.
    bool find(QStringView section, QStringView key, QString* value) const;
    // Replaces the text after "=" of the key, or adds the key after the last key of its section,
    // or adds the section at the end.
    void setStored(QStringView section, QStringView key, QStringView stored);
    // The highest i for which the section holds the key listKey + "." + i (i in decimal, no
    // leading zeros), or -1.
    int lastListIndex(QStringView section, QStringView listKey) const;

    bool changed() const { return changed_; }

private:
    struct Line {
        qint32 start = 0;
        qint32 length = 0;
        qint32 chunk = -1;
        qint32 keyStart = 0;
        qint32 keyLength = -1;
        qint32 equals = -1;
        bool utf8 = false;
    };
    struct Section {
        Line header;
        std::vector<Line> lines;
        QHash<QString, int> keys; // folded key -> index in lines; the first one wins
        int lastKey = -1;
    };

    const char* data(const Line& line) const;
    bool isUtf8(const Line& line) const;
    void decodeInto(QString& out, const char* bytes, qsizetype size, bool utf8) const;
    QString foldedName(const Line& line) const;
    Line addText(std::initializer_list<QStringView> parts);
    void addLine(int section, const Line& line);
    int sectionIndex(QStringView name) const;
    int keyIndex(int section, QStringView key) const;

    QByteArray raw_;
    bool utf8_ = false;
    std::vector<QByteArray> added_;
    std::vector<Section> sections_{Section{}};
    QHash<QString, int> sectionIndex_;
    bool changed_ = false;
};

} // namespace initext_plain
