// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>

// The program's own picture: the window icon and the picture on the settings page. It is drawn
// from data compiled into the program; read as a file or resource, it would first send Qt
// through every image plugin to learn its format, a cost paid before the window shows.
QPixmap programPicture();
