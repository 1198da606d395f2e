// SPDX-License-Identifier: MIT
#pragma once
// The image tag of the image page and the pieces a browse fills in. Sources and alternative texts
// go into the tag exactly as given: nothing is trimmed, escaped or checked.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace compose {

struct ImageTagInput {
    QString source; // what stands between the quotes of src
    QString hspace; // empty, or an attribute text starting with a space
    QString vspace;
    QString border;
    QString alt;
};

// "<img src="source"" + hspace + vspace + border + alt + ">". An empty source builds nothing, so
// the output field keeps whatever it shows.
std::optional<QString> imageTag(const ImageTagInput& in);

// " name="1"" for a ticked box, empty for an unticked one.
QString spacingAttribute(const QString& name, bool ticked);

// " alt="text"", or empty for an empty text: an empty alt attribute is never written.
QString altAttribute(const QString& text);

// The chosen file's name without its folder, by the platform's separators.
QString fileNameOf(const QString& path);

// The chosen path as it goes into a tag: the platform's separators written as "/". On Linux the
// path stays as it is; a backslash or colon there is part of a name.
QString tagPathOf(const QString& path);

// The size of the file at path in bytes, whatever its attributes; nothing when it cannot be
// looked up or names a folder.
std::optional<qint64> fileSizeOf(const QString& path);

// "5120Byte": decimal, no separators.
QString sizeAltText(qint64 bytes);

// The items of the alternative-text choice on the settings page.
enum AltTextChoice { AltEmpty = 0, AltFileSize = 1, AltFileName = 2 };

// The alternative text a browse of path puts in place for the choice; no choice (-1), item 0 and
// a size that cannot be looked up all give the empty text.
QString browseAltText(int choice, const QString& path);

} // namespace compose
