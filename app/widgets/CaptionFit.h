// SPDX-License-Identifier: MIT
#pragma once
// Captions that fit their controls in whatever face the window found. The places and sizes stay
// the designed ones; a caption wider than its room is set a pixel smaller, and where that is not
// enough, narrower, so that it shows whole with a pixel to spare.

class QLabel;
class QWidget;

// The room a control gives its caption's text, in pixels across; -1 for a control without one.
int captionRoom(const QWidget* control);

// Sizes a label to its text's letters, not only to its line: letters of some faces rise above
// the line or reach below it.
void fitLabelToLetters(QLabel* label);

// Fits the captions of the labels, check boxes, radio buttons, push and speed buttons and group
// boxes under root.
void fitCaptions(QWidget* root);
