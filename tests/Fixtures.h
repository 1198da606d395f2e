// SPDX-License-Identifier: MIT
#pragma once
// Fixtures shared by the tests and benchmarks of the settings file and of the window.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <iconv.h>

namespace fixtures {

// Reference conversion straight through glibc, independent of the store's own code.
inline QByteArray cp932(const QString& text) {
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 4, '\0');
    iconv_t cd = iconv_open("CP932", "UTF-8");
    char* ip = in.data();
    size_t il = size_t(in.size());
    char* op = out.data();
    size_t ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        qFatal("fixture text is not code page 932");
    out.resize(out.size() - qsizetype(ol));
    return out;
}

// Lines in code page 932, each ended by CR LF.
inline QByteArray crlf(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        out += cp932(line) + "\r\n";
    return out;
}

// The whole contents of a file, or nothing when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file's contents; false when it cannot be written.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The tag samples the formatting page starts with.
inline QStringList designedTags() {
    return {QStringLiteral("<p>段落</p>"),
            QStringLiteral("<big>フォント大</big>"),
            QStringLiteral("<small>フォント小</small>"),
            QStringLiteral("<nobr>改行しない</nobr>"),
            QStringLiteral("<marquee>流れる文字</marquee>"),
            QStringLiteral("<pre>そのまま表示する</pre>"),
            QStringLiteral("<caption>タイトルを表示する</caption>"),
            QStringLiteral("<center>中央揃え</center>")};
}

} // namespace fixtures
