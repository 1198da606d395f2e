// SPDX-License-Identifier: MIT
#include "ProgramPicture.h"

#include "MireloIcon.xpm"

// Builds the pixmap afresh from the compiled-in XPM data on each call.
QPixmap programPicture() {
    return QPixmap(mirelo_xpm);
}
