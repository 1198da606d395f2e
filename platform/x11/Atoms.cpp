// SPDX-License-Identifier: MIT
#include "Atoms.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::x11 {

bool internAtoms(xcb_connection_t* c, const char* const* names, size_t count, xcb_atom_t* atoms) {
    std::vector<xcb_intern_atom_cookie_t> cookies(count);
    for (size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        all = all && reply;
        std::free(reply);
    }
    return all;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_atom_t atom = XCB_ATOM_NONE;
    internAtoms(c, &name, 1, &atom);
    return atom;
}

xcb_window_t selectionOwner(xcb_connection_t* c, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

xcb_window_t selectionOwner(xcb_connection_t* c, const char* selection) {
    const xcb_atom_t atom = internAtom(c, selection);
    return atom == XCB_ATOM_NONE ? xcb_window_t(XCB_WINDOW_NONE) : selectionOwner(c, atom);
}

} // namespace platform::x11
