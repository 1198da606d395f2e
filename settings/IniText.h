#pragma once
// The text of one INI file held in memory. It reads the file the way the Windows profile
// functions do, so a file written by the Windows program reads as it did there, and it changes
// only the lines it must, so everything else in the file survives a save.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

namespace initext {

// Bytes that do not decode are kept as U+DC80..U+DCFF (one per byte) and written back as the
// same bytes, so a damaged line survives a rewrite unchanged.
QString decode(const QByteArray& bytes, const char* charset);
// False when a character cannot be written in the charset.
bool encode(const QString& text, const char* charset, QByteArray* out);

// Code page 932, or UTF-8 when the file starts with a byte-order mark.
QString decodeFile(const QByteArray& bytes);
// Code page 932 when every character survives it unchanged, else UTF-8 with a byte-order mark.
QByteArray encodeFile(const QString& text);

// Section and key names match ignoring the letter case of A to Z only.
QString foldCase(const QString& name);

// What a read gives for the text after "=": blanks trimmed, then one pair of matching outer
// quotes removed.
QString valueOf(const QString& stored);

class Document {
public:
    static Document parse(const QString& text);
    // Every line ends in CRLF.
    QString text() const;

    // The value of the first matching key in the first matching section.
    bool find(const QString& section, const QString& key, QString* value) const;
    // Replaces the text after "=" of the key, or adds the key after the last key of its section,
    // or adds the section at the end.
    void setStored(const QString& section, const QString& key, const QString& stored);
    // The highest i for which the section holds the key listKey + "." + i (i in decimal, no
    // leading zeros), or -1.
    int lastListIndex(const QString& section, const QString& listKey) const;

    bool changed() const { return changed_; }

private:
    struct Section {
        QString header; // empty for the lines before the first section
        std::vector<QString> lines;
        QHash<QString, int> keys; // folded key -> index in lines; the first one wins
        int lastKey = -1;
    };
    static int keyEnd(const QString& line); // index of "=" of an entry line, else -1
    void addLine(Section& s, const QString& line);
    Section* sectionFor(const QString& section);
    const Section* sectionFor(const QString& section) const;

    std::vector<Section> sections_{Section{}};
    QHash<QString, int> index_; // folded section name -> index in sections_; the first one wins
    bool changed_ = false;
};

} // namespace initext
