// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz target asks of an INI document beyond the store's own calls: a document parsed
// from bytes in memory, and every section and key that find() reaches.

#include <settings/ini/Document.h>
#include <settings/ini/Syntax.h>
#include <settings/text/Text.h>

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace initest {

inline settings::ini::Document parse(QByteArrayView file) {
    settings::ini::Document d;
    qsizetype at = 0;
    settings::ini::Document::read(
        &d,
        [&](char* into, qsizetype room) {
            const qsizetype n = std::min(room, file.size() - at);
            std::memcpy(into, file.data() + at, size_t(n));
            at += n;
            return n;
        },
        file.size());
    return d;
}

// The name a header or entry line holds, decoded.
inline QString nameOf(const settings::ini::Document::Piece& piece) {
    const settings::ini::Shape shape = settings::ini::shapeOf(piece.data, piece.size, piece.utf8);
    QString name;
    if (shape.nameLength > 0)
        settings::text::decodeInto(name, piece.data + shape.nameStart, shape.nameLength,
                                   piece.utf8);
    return name;
}

inline QString foldedOf(QString name) {
    for (QChar& c : name)
        c = QChar(settings::ini::folded(c.unicode()));
    return name;
}

// Every section and key that find() reaches, in file order, as the file spells them: the first
// section of a name, and in it the first key of a name.
inline std::vector<std::pair<QString, QString>> keys(const settings::ini::Document& doc) {
    std::vector<std::pair<QString, QString>> all;
    QString section;
    bool reached = false;
    QSet<QString> sections; // the sections so far, folded
    QSet<QString> seen;     // the section's keys so far, folded
    doc.eachPiece([&](const settings::ini::Document::Piece& piece) {
        using Kind = settings::ini::Document::Kind;
        if (piece.kind == Kind::Header) {
            section = nameOf(piece);
            reached = !sections.contains(foldedOf(section));
            sections.insert(foldedOf(section));
            seen.clear();
        } else if (piece.kind == Kind::Entry && reached) {
            QString key = nameOf(piece);
            if (!key.isEmpty() && !seen.contains(foldedOf(key))) {
                seen.insert(foldedOf(key));
                all.emplace_back(section, std::move(key));
            }
        }
        return true;
    });
    return all;
}

} // namespace initest
