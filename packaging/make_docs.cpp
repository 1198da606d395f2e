// SPDX-License-Identifier: MIT
// Writes the user's documentation as one HTML page: the user part of README.md (its Japanese and
// English sections, up to the first level-2 heading after them), with its pictures beside it.
// The program's home-page button opens this page when the build names no home page of its own.
//
//     make_docs README.md OUTPUT.html
//
// The pictures keep the README's relative paths (docs/...); the build copies them beside the page.

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "make_docs: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// The README from its start to the first level-2 heading after its language sections.
QString userPart(const QString& readme) {
    const QStringList lines = readme.split(QLatin1Char('\n'));
    QStringList kept;
    bool english = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("## "))) {
            if (english)
                break;
            english = line == QLatin1String("## English");
        }
        kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

bool wide(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef);
}

// Markdown turns a line break into a space; between two Japanese characters that space is wrong.
QString joinJapaneseLines(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') && i > 0 && i + 1 < text.size() && wide(text[i - 1]) &&
            wide(text[i + 1]))
            continue;
        out.append(text[i]);
    }
    return out;
}

// Each level-2 heading (日本語, English) gets the anchor that the README's links use, as GitHub
// names it: the heading's text in lower case.
void anchorHeadings(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 2)
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({block.text().toLower()});
        cursor.mergeCharFormat(anchor);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // A tool of the build: no display, and nothing drawn.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3)
        return fail(QStringLiteral("usage: make_docs README.md OUTPUT.html"));
    const QString readmePath = QFile::decodeName(argv[1]);
    const QString outputPath = QFile::decodeName(argv[2]);

    QFile readme(readmePath);
    if (!readme.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(readmePath, readme.errorString()));
    const QString markdown = joinJapaneseLines(userPart(QString::fromUtf8(readme.readAll())));

    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Mirelo"));
    anchorHeadings(document);
    QString html = document.toHtml();
    // The reader's browser chooses the font, not the font this tool happened to have.
    html.replace(QRegularExpression(QStringLiteral(" font-family:'[^']*'; font-size:[^;]*;")),
                 QString());
    // Quoted, CSS reads the code's generic font as a family of that name.
    html.replace(QStringLiteral("font-family:'monospace'"),
                 QStringLiteral("font-family:monospace"));

    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly) || output.write(html.toUtf8()) < 0 || !output.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
    return 0;
}
