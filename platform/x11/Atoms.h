// SPDX-License-Identifier: MIT
#pragma once
// The X server's numbers for names (atoms), and who owns a selection: the look-ups every piece
// of the program's X11 side makes.

#include <cstddef>
#include <xcb/xcb.h>

namespace platform::x11 {

// The atoms of count names, in their order, asked for together in one round trip. A name the
// server did not answer gets XCB_ATOM_NONE, and the answer is false.
bool internAtoms(xcb_connection_t* c, const char* const* names, size_t count, xcb_atom_t* atoms);

// The atom of one name, or XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// The window that owns a selection, or XCB_WINDOW_NONE.
xcb_window_t selectionOwner(xcb_connection_t* c, xcb_atom_t selection);
xcb_window_t selectionOwner(xcb_connection_t* c, const char* selection);

} // namespace platform::x11
