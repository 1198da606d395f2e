// SPDX-License-Identifier: MIT
#include "ImageTag.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace compose {

// Joins the parts of an image tag as plain text: each attribute function brings its own leading
// space or gives an empty text, so imageTag needs no separators. browseAltText turns a chosen path
// into alternative text through fileSizeOf or fileNameOf. No state is kept between calls, and only
// fileSizeOf asks the file system.
std::optional<QString> imageTag(const ImageTagInput& in) {
    if (in.source.isEmpty())
        return std::nullopt;
    return QStringLiteral("<img src=\"") + in.source + QLatin1Char('"') + in.hspace + in.vspace +
           in.border + in.alt + QLatin1Char('>');
}

QString spacingAttribute(const QString& name, bool ticked) {
    if (!ticked)
        return {};
    return QLatin1Char(' ') + name + QStringLiteral("=\"1\"");
}

QString altAttribute(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral(" alt=\"") + text + QLatin1Char('"');
}

QString fileNameOf(const QString& path) {
    // Where the system's own separator is not '/' (Windows), a name also ends at a drive's ':'.
    const bool drives = QDir::separator() != QLatin1Char('/');
    const QString separators = drives ? QStringLiteral("\\/:") : QStringLiteral("/");
    // Starting at -1 makes a path without separators come back whole, as mid(0). With drives,
    // "C:\pics\a.png" has its last separator at 7, so mid(8) gives "a.png".
    qsizetype cut = -1;
    for (QChar sep : separators)
        cut = std::max(cut, path.lastIndexOf(sep));
    return path.mid(cut + 1);
}

QString tagPathOf(const QString& path) {
    return QDir::fromNativeSeparators(path);
}

std::optional<qint64> fileSizeOf(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    return info.size();
}

QString sizeAltText(qint64 bytes) {
    return QString::number(bytes) + QStringLiteral("Byte");
}

QString browseAltText(int choice, const QString& path) {
    switch (choice) {
    case AltFileSize:
        // Tests whether a size was found, not its value, so an empty file gives "0Byte".
        if (const auto size = fileSizeOf(path))
            return sizeAltText(*size);
        return {};
    case AltFileName:
        return fileNameOf(path);
    default:
        return {};
    }
}

} // namespace compose
