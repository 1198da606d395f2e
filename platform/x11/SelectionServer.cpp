// SPDX-License-Identifier: MIT
#include "SelectionServer.h"

#include "Atoms.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <vector>

namespace platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// The atoms the keeper speaks, interned together in one round trip.
struct Atoms {
    xcb_atom_t clipboard, targets, timestamp, multiple, incr, utf8String, text, textPlainUtf8,
        clipboardManager, saveTargets;
};

bool internAll(xcb_connection_t* c, Atoms& atoms) {
    static const char* const names[] = {"CLIPBOARD",
                                        "TARGETS",
                                        "TIMESTAMP",
                                        "MULTIPLE",
                                        "INCR",
                                        "UTF8_STRING",
                                        "TEXT",
                                        "text/plain;charset=utf-8",
                                        "CLIPBOARD_MANAGER",
                                        "SAVE_TARGETS"};
    constexpr size_t count = sizeof names / sizeof names[0];
    static_assert(count == sizeof(Atoms) / sizeof(xcb_atom_t), "one name per atom");
    xcb_atom_t values[count];
    const bool all = x11::internAtoms(c, names, count, values);
    std::memcpy(&atoms, values, sizeof values);
    return all;
}

// A window's number as xprop and xwininfo show it.
std::string hex(xcb_window_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(window));
    return text;
}

// ICCCM's STRING is Latin-1; each character Latin-1 lacks becomes one "?". (Qt's toLatin1 gives
// one for each UTF-16 unit, so two for a character beyond U+FFFF.)
std::string latin1Of(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        uint32_t code = lead;
        if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            code = '?'; // a stray continuation byte
        }
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += code <= 0xFF ? char(code) : '?';
        i += length;
    }
    return out;
}

// Serves the clipboard for one text; see serve() in the header.
class Server {
public:
    Server(xcb_connection_t* c, const std::string& utf8, int stallMs)
        : c_(c), utf8_(utf8), stall_(stallMs) {}

    // Takes the clipboard; false when it did not, with the reason in *why unless another program
    // holds it.
    bool start(int screenNumber, uint32_t formerOwner, std::string* why);
    ServeEnd run();

private:
    // A text too large for one request, handed over in pieces (ICCCM's INCR).
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        const std::string* data;
        size_t offset;
        bool closed; // the closing empty piece has gone out
        Clock::time_point deadline;
    };

    xcb_timestamp_t serverTime();
    xcb_window_t ownerOf(xcb_atom_t selection) { return selectionOwner(c_, selection); }
    void handle(const xcb_generic_event_t* event);
    void answer(const xcb_selection_request_event_t* request);
    bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool convertMultiple(xcb_window_t requestor, xcb_atom_t property);
    bool put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const std::string& data);
    void nextPiece(xcb_window_t window, xcb_atom_t property);
    void drop(xcb_window_t window);
    void forget(std::vector<Transfer>::iterator transfer);
    int msToDeadline() const;
    void dropStalled();

    xcb_connection_t* c_;
    const std::string& utf8_;
    std::optional<std::string> latin1_;
    std::chrono::milliseconds stall_;
    Atoms atoms_{};
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_timestamp_t acquired_ = XCB_CURRENT_TIME;
    size_t maxData_ = 0; // bytes of a property that fit in one request
    bool lost_ = false;
    std::vector<Transfer> transfers_;
};

// The server's time now: the time stamp of a change to a property of our own window.
xcb_timestamp_t Server::serverTime() {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c_);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const bool found =
            (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify->window == window_;
        if (found)
            time = notify->time;
        std::free(event);
        if (found)
            break;
    }
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &none);
    return time;
}

bool Server::start(int screenNumber, uint32_t formerOwner, std::string* why) {
    if (const int error = xcb_connection_has_error(c_)) {
        *why = "no connection to the X server (xcb error " + std::to_string(error) + ")";
        return false;
    }
    if (!internAll(c_, atoms_)) {
        *why = "the X server named no atoms";
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        *why = "the X server has no screen " + std::to_string(screenNumber);
        return false;
    }
    maxData_ = maxPropertyBytes(c_);

    // An input-only window that is never mapped: the owner the selection protocol needs.
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, 0, window_, screens.data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    acquired_ = serverTime();
    if (acquired_ == XCB_CURRENT_TIME) {
        *why = "the X server told no time";
        return false;
    }

    // Taken only while free: the grab keeps another program from taking the clipboard between
    // the look and the take, which would otherwise lose that program's text to ours.
    xcb_grab_server(c_);
    const xcb_window_t owner = ownerOf(atoms_.clipboard);
    const bool vacant = owner == XCB_WINDOW_NONE || owner == formerOwner;
    if (vacant)
        xcb_set_selection_owner(c_, window_, atoms_.clipboard, acquired_);
    xcb_ungrab_server(c_);
    xcb_flush(c_);
    if (!vacant)
        return false;
    if (const xcb_window_t now = ownerOf(atoms_.clipboard); now != window_) {
        *why = "the clipboard was not handed over (its owner is window " + hex(now) + ")";
        return false;
    }

    // A clipboard manager that did not get the text from the window program (one too large for
    // Qt to hand over) is asked to take it from here; it then takes the clipboard, which ends
    // the keeper once the manager has the whole text.
    if (ownerOf(atoms_.clipboardManager) != XCB_WINDOW_NONE)
        xcb_convert_selection(c_, window_, atoms_.clipboardManager, atoms_.saveTargets,
                              atoms_.saveTargets, acquired_);
    return true;
}

bool Server::put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                 const std::string& data) {
    if (data.size() <= maxData_) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            uint32_t(data.size()), data.data());
        return true;
    }
    // The requestor deletes the property to ask for each next piece; the keeper hears of that,
    // and of the requestor's window going away, through events on that window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &mask);
    const uint32_t size = uint32_t(std::min<size_t>(data.size(), UINT32_MAX));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.incr, 32, 1, &size);
    transfers_.push_back({requestor, property, type, &data, 0, false, Clock::now() + stall_});
    return true;
}

bool Server::convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    if (target == atoms_.targets) {
        const xcb_atom_t list[] = {atoms_.targets,    atoms_.timestamp,     atoms_.multiple,
                                   atoms_.utf8String, atoms_.textPlainUtf8, atoms_.text,
                                   XCB_ATOM_STRING};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            sizeof list / sizeof list[0], list);
        return true;
    }
    if (target == atoms_.timestamp) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &acquired_);
        return true;
    }
    // TEXT leaves the encoding to the owner: UTF-8 loses nothing.
    if (target == atoms_.utf8String || target == atoms_.text)
        return put(requestor, property, atoms_.utf8String, utf8_);
    if (target == atoms_.textPlainUtf8)
        return put(requestor, property, atoms_.textPlainUtf8, utf8_);
    if (target == XCB_ATOM_STRING) {
        if (!latin1_)
            latin1_ = latin1Of(utf8_);
        return put(requestor, property, XCB_ATOM_STRING, *latin1_);
    }
    return false;
}

// MULTIPLE: the requestor's property lists (target, property) pairs; each is converted on its
// own, and a pair that cannot be is written back with its property set to None.
bool Server::convertMultiple(xcb_window_t requestor, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x10000),
        nullptr);
    if (!reply || reply->format != 32 || reply->bytes_after != 0) {
        std::free(reply);
        return false;
    }
    const xcb_atom_t type = reply->type;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    std::vector<xcb_atom_t> pairs(values, values + reply->value_len / 2 * 2);
    std::free(reply);
    bool refused = false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const bool done = pairs[i] != atoms_.multiple && pairs[i + 1] != XCB_ATOM_NONE &&
                          convert(requestor, pairs[i], pairs[i + 1]);
        if (!done) {
            pairs[i + 1] = XCB_ATOM_NONE;
            refused = true;
        }
    }
    if (refused)
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, 32,
                            uint32_t(pairs.size()), pairs.data());
    return true;
}

void Server::answer(const xcb_selection_request_event_t* request) {
    xcb_atom_t property = request->property;
    // A client too old to name a property gets the answer in the target's.
    if (property == XCB_ATOM_NONE && request->target != atoms_.multiple)
        property = request->target;
    const bool ours = !lost_ && request->owner == window_ &&
                      request->selection == atoms_.clipboard &&
                      (request->time == XCB_CURRENT_TIME || request->time >= acquired_);
    bool done = false;
    if (ours && property != XCB_ATOM_NONE)
        done = request->target == atoms_.multiple
                   ? convertMultiple(request->requestor, property)
                   : convert(request->requestor, request->target, property);

    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = done ? property : xcb_atom_t(XCB_ATOM_NONE);
    char event[32] = {};
    static_assert(sizeof notify <= sizeof event, "an event is 32 bytes");
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(c_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, event);
}

void Server::forget(std::vector<Transfer>::iterator transfer) {
    const xcb_window_t window = transfer->requestor;
    transfers_.erase(transfer);
    const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                  [window](const Transfer& t) { return t.requestor == window; });
    if (!more) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &none);
    }
}

// The requestor has taken the last piece: the next one goes out, or the closing empty piece.
// The transfer ends when the requestor has taken that one too: a clipboard manager drops what
// it received when the keeper's window goes away before then.
void Server::nextPiece(xcb_window_t window, xcb_atom_t property) {
    auto t = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& each) {
        return each.requestor == window && each.property == property;
    });
    if (t == transfers_.end())
        return;
    if (t->closed) {
        forget(t);
        return;
    }
    // Pieces well below the server's limit keep each request short.
    const size_t piece = std::min<size_t>({t->data->size() - t->offset, maxData_, 256 * 1024});
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, t->type, 8, uint32_t(piece),
                        t->data->data() + t->offset);
    t->offset += piece;
    t->closed = piece == 0;
    t->deadline = Clock::now() + stall_;
}

// The requestor's window is gone: its transfers with it.
void Server::drop(xcb_window_t window) {
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [window](const Transfer& t) { return t.requestor == window; }),
                     transfers_.end());
}

void Server::dropStalled() {
    const Clock::time_point now = Clock::now();
    for (auto t = transfers_.begin(); t != transfers_.end();) {
        if (t->deadline <= now) {
            forget(t);
            t = transfers_.begin();
        } else {
            ++t;
        }
    }
}

int Server::msToDeadline() const {
    if (transfers_.empty())
        return -1;
    Clock::time_point first = transfers_.front().deadline;
    for (const Transfer& t : transfers_)
        first = std::min(first, t.deadline);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
    return int(std::clamp<long long>(left + 1, 0, INT_MAX));
}

void Server::handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
    case 0: {
        // A request about a requestor's window that has gone away; its transfers are dropped.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW)
            drop(error->resource_id);
        break;
    }
    case XCB_SELECTION_REQUEST:
        answer(reinterpret_cast<const xcb_selection_request_event_t*>(event));
        break;
    case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (clear->selection == atoms_.clipboard && clear->owner == window_)
            lost_ = true;
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->state == XCB_PROPERTY_DELETE)
            nextPiece(notify->window, notify->atom);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        drop(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    default:
        break;
    }
}

ServeEnd Server::run() {
    const int fd = xcb_get_file_descriptor(c_);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            handle(event);
            std::free(event);
        }
        xcb_flush(c_);
        if (xcb_connection_has_error(c_))
            return ServeEnd::Disconnected;
        dropStalled();
        // Transfers under way when another program took the clipboard are finished first.
        if (lost_ && transfers_.empty())
            return ServeEnd::Replaced;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, msToDeadline()) < 0 && errno != EINTR)
            return ServeEnd::Disconnected;
    }
}

} // namespace

ServeEnd serve(xcb_connection_t* connection, int screen, const std::string& utf8,
               uint32_t formerOwner, const std::function<void(bool taken)>& taken, int stallMs,
               std::string* why) {
    Server server(connection, utf8, stallMs);
    std::string reason;
    const bool started = server.start(screen, formerOwner, &reason);
    if (!started && why)
        *why = reason;
    if (taken)
        taken(started);
    if (!started)
        return xcb_connection_has_error(connection) ? ServeEnd::Disconnected : ServeEnd::Refused;
    return server.run();
}

// A change-property request's head is 24 bytes, and 4 more when the request goes in the
// big-request encoding.
size_t maxPropertyBytes(xcb_connection_t* connection) {
    return size_t(xcb_get_maximum_request_length(connection)) * 4 - 28;
}

} // namespace platform::x11
