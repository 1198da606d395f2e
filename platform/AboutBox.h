// SPDX-License-Identifier: MIT
#pragma once
// The system's own About box, where it has one.

#include <QString>

class QWidget;

namespace platform {

// Shows the system's About box, modal and owned by owner, with title and the detail lines
// (details, lines separated by '\n'). False where the system has none: the caller shows its own.
bool showSystemAboutBox(QWidget* owner, const QString& title, const QString& details);

} // namespace platform
