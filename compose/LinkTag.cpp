// SPDX-License-Identifier: MIT
#include "LinkTag.h"

namespace compose {

// Builds both anchors by plain concatenation, leaving the text between the opening and closing
// tags empty.
QString webLink(const QString& address) {
    return QStringLiteral("<a href=\"") + address + QStringLiteral("\"></a>");
}

QString mailLink(const QString& address) {
    return QStringLiteral("<a href=\"mailto:") + address + QStringLiteral("\"></a>");
}

} // namespace compose
