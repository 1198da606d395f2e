// SPDX-License-Identifier: MIT
#pragma once
// Whether the system has a font for the window's texts: without one, every Japanese caption is
// drawn as empty boxes, and nothing else would tell the user why.

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// The characters of the texts that neither the font nor any face Qt falls back on can show, each
// once, in the order met; empty when all of them can be shown.
QString unshownCharacters(const QFont& font, const QStringList& texts);

// Every text the window shows: captions, labels, tabs, items and field contents.
QStringList textsOf(const QWidget* window);

// The line that says what to install.
QString missingFontMessage();

// Says so once per run, in the log and on standard error, when no font can show the window's
// texts; true when it said so.
bool reportMissingFont(const QWidget* window);
