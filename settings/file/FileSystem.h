// SPDX-License-Identifier: MIT
#pragma once
// Small pieces that every save uses: the parts of a path, and a text written piece by piece.

#include <platform/FileSave.h>
#include <platform/PathParts.h>

namespace settings::file {

// The folder part of a path ("." for a bare name) and the name part.
using platform::folderOf;
using platform::nameOf;

// A text written piece by piece into a sink that may refuse a piece (a failed write).
using Sink = platform::Sink;
using Text = platform::Text;

} // namespace settings::file
