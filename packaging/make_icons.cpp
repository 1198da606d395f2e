// SPDX-License-Identifier: MIT
// Draws the desktop's icon files from the window's own 32x32 picture, so that the menu shows the
// same picture as the window: PNG files for the hicolor theme's fixed sizes and a scalable SVG.
// Enlargements repeat whole pixels (nearest neighbour), never smoothing the 16-colour picture;
// the 16 px icon takes each 2x2 block's main colour, on the grid that keeps most of the picture.
//
// Usage: make_icons PICTURE.xpm OUTPUT-DIR ICON-NAME SIZE...
// writes OUTPUT-DIR/hicolor/<size>x<size>/apps/ICON-NAME.png for every size and
// OUTPUT-DIR/hicolor/scalable/apps/ICON-NAME.svg.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include <cstdio>

namespace {

// How much a colour is drawn rather than filled: darker colours carry the picture's lines.
int lightness(QRgb c) {
    return qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114;
}

// Nearest neighbour: every output pixel is the source pixel it lies on.
QImage enlarged(const QImage& source, int size) {
    QImage out(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out.setPixel(x, y, source.pixel(x * source.width() / size, y * source.height() / size));
    return out;
}

// Half size: each 2x2 block becomes its most frequent opaque colour when at least half the block
// is opaque, the darker colour on a tie; a block mostly transparent stays transparent. The grid of
// blocks starts dx, dy pixels before the picture (0 or 1), whose outside counts as transparent.
QImage halved(const QImage& source, int dx, int dy) {
    const int w = source.width() / 2;
    const int h = source.height() / 2;
    const auto pixel = [&](int x, int y) {
        return source.rect().contains(x, y) ? source.pixel(x, y) : qRgba(0, 0, 0, 0);
    };
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            QMap<QRgb, int> counts;
            int opaque = 0;
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    const QRgb c = pixel(2 * x - dx + i, 2 * y - dy + j);
                    if (qAlpha(c) == 0)
                        continue;
                    ++counts[c];
                    ++opaque;
                }
            }
            QRgb chosen = qRgba(0, 0, 0, 0);
            int best = 0;
            if (opaque >= 2) {
                for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                    if (it.value() > best ||
                        (it.value() == best && lightness(it.key()) < lightness(chosen))) {
                        chosen = it.key();
                        best = it.value();
                    }
                }
            }
            out.setPixel(x, y, chosen);
        }
    }
    return out;
}

// How many pixels of the picture the half-size one, enlarged back over the same grid, gets wrong.
int halvingErrors(const QImage& source, const QImage& half, int dx, int dy) {
    int errors = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPoint at((x + dx) / 2, (y + dy) / 2);
            const QRgb back = half.rect().contains(at) ? half.pixel(at) : qRgba(0, 0, 0, 0);
            const QRgb own = source.pixel(x, y);
            if (back != own && (qAlpha(back) != 0 || qAlpha(own) != 0))
                ++errors;
        }
    }
    return errors;
}

// The half size that keeps most of the picture: of the four ways to lay the grid of 2x2 blocks
// over it, the one that gets the fewest pixels wrong, since thin lines and diagonals survive on
// one grid and break up on another.
QImage halved(const QImage& source) {
    QImage best;
    int fewest = 0;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const QImage half = halved(source, dx, dy);
            const int errors = halvingErrors(source, half, dx, dy);
            if (best.isNull() || errors < fewest) {
                best = half;
                fewest = errors;
            }
        }
    }
    return best;
}

QImage atSize(const QImage& source, int size) {
    if (size * 2 == source.width())
        return halved(source);
    return enlarged(source, size);
}

// One SVG path per colour, made of the picture's horizontal runs of that colour.
QByteArray svg(const QImage& source) {
    QMap<QRgb, QByteArray> paths;
    for (int y = 0; y < source.height(); ++y) {
        int x = 0;
        while (x < source.width()) {
            const QRgb c = source.pixel(x, y);
            int end = x + 1;
            while (end < source.width() && source.pixel(end, y) == c)
                ++end;
            if (qAlpha(c) != 0)
                paths[c] += "M" + QByteArray::number(x) + ' ' + QByteArray::number(y) + 'h' +
                            QByteArray::number(end - x) + "v1h-" + QByteArray::number(end - x) +
                            'z';
            x = end;
        }
    }
    const QByteArray w = QByteArray::number(source.width());
    const QByteArray h = QByteArray::number(source.height());
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h +
                      "\" shape-rendering=\"crispEdges\">\n";
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        text += "<path fill=\"" + QColor(it.key()).name().toLatin1() + "\" d=\"" + it.value() +
                "\"/>\n";
    text += "</svg>\n";
    return text;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() && file.flush();
}

// The picture of an XPM file, which may be the C source form that the program includes (its
// quoted lines after the opening brace) with or without the "/* XPM */" mark.
QImage readXpm(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    QList<QByteArray> lines;
    qsizetype at = text.indexOf('{');
    while (at >= 0) {
        const qsizetype open = text.indexOf('"', at);
        const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 1);
        if (close < 0)
            break;
        lines.append(text.mid(open + 1, close - open - 1));
        at = close + 1;
    }
    if (lines.isEmpty())
        return {};
    // Qt reads as many lines as the header announces: a short file is refused, not overrun.
    const QList<QByteArray> header = lines.first().simplified().split(' ');
    if (header.size() < 4 || lines.size() < 1 + header[2].toLongLong() + header[1].toLongLong())
        return {};
    QList<const char*> xpm;
    for (const QByteArray& line : lines)
        xpm.append(line.constData());
    return QImage(xpm.constData());
}

int fail(const QString& message) {
    std::fprintf(stderr, "make_icons: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5)
        return fail(QStringLiteral("usage: make_icons PICTURE.xpm OUTPUT-DIR ICON-NAME SIZE..."));
    const QString picture = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);
    const QString name = QFile::decodeName(argv[3]);

    const QImage source = readXpm(picture).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull() || source.width() != source.height())
        return fail(QStringLiteral("%1 is not a square XPM picture").arg(picture));

    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || (size < source.width() && size * 2 != source.width()))
            return fail(QStringLiteral("cannot draw the icon at size %1")
                            .arg(QString::fromLocal8Bit(argv[i])));
        const QString dir =
            QStringLiteral("%1/hicolor/%2x%2/apps").arg(output, QString::number(size));
        const QString file = dir + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !atSize(source, size).save(file, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(file));
    }
    const QString dir = output + QStringLiteral("/hicolor/scalable/apps");
    const QString file = dir + u'/' + name + QStringLiteral(".svg");
    if (!QDir().mkpath(dir) || !writeFile(file, svg(source)))
        return fail(QStringLiteral("cannot write %1").arg(file));
    return 0;
}
