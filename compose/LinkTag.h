// SPDX-License-Identifier: MIT
#pragma once
// The anchor tags of the link page. The address goes in as typed: nothing is trimmed, escaped or
// checked, and no scheme is added to a web address.

#include <QString>

namespace compose {

// "<a href="address"></a>"
QString webLink(const QString& address);

// "<a href="mailto:address"></a>", even when the address already starts with "mailto:".
QString mailLink(const QString& address);

} // namespace compose
