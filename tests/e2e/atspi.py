#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program's window as a screen reader meets it, on the AT-SPI bus.

Runs with Debian's own Python (/usr/bin/python3), which has pyatspi. The bus must be up and the
program started with accessibility on: lib.sh's start_accessibility_bus does both, and its atspi
function runs this script.

    atspi.py PID COMMAND [ARGUMENTS]

PID is the program's process. A CONTROL is an accessible name, matched exactly among the objects
that are showing (on the current page), or an object path (/org/a11y/atspi/accessible/...).
--role ROLE keeps the matches of that role, named as pyatspi's role constants are, in lower case
with blanks ("push button" for ROLE_PUSH_BUTTON, "combo box"): matched by the constant, since
AT-SPI's own names differ between releases ("push button" became "button"). --index N picks the Nth match in tree order where several remain. A CONTROL is waited for up to
ten seconds; a missing or ambiguous one ends the script with status 1 and a message.

Commands:
    wait                  wait until the program's window is on the bus
    rect CONTROL          print the control's rectangle on the screen: X Y WIDTH HEIGHT
    do CONTROL ACTION     run one of the control's actions (Press, Toggle, SetFocus, ShowMenu...)
    text CONTROL          print the control's text (of a combo box: the text of its edit field)
    items CONTROL         print the names of a list's or combo box's entries, one a line
    states CONTROL        print the control's states, one a line (checked, focused, showing...)
    keys KEY...           press keys (X key names: Down, Return) through AT-SPI's own keyboard
    walk                  open each page by its tab; check that every control there shows with a
                          role and a name and that no hidden control is on the bus; print them
    listen FILE           write each event of the program to FILE until ended (SIGTERM), one a
                          line, tab-separated: type, role, name, whether the source shows, and
                          its index in its parent (-1: its parent does not list it)
"""

import argparse
import ctypes
import signal
import sys
import time

import pyatspi
from gi.repository import GLib

PATH_PREFIX = "/org/a11y/atspi/accessible/"
# Roles that only hold other controls: a page, a group box, a framed panel.
CONTAINERS = {pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_FRAME}
# Roles that tell nothing of what a control is.
NO_ROLE = {pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_REDUNDANT_OBJECT}
# Captions and texts of the controls hidden on purpose; none of them may reach a listener.
HIDDEN_TEXTS = {"タグ作成", "色", "Memo2"}


class Failure(Exception):
    pass


def application(pid, seconds=20):
    end = time.monotonic() + seconds
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        if time.monotonic() > end:
            raise Failure(f"no program with process {pid} on the accessibility bus")
        time.sleep(0.2)


def children(obj):
    try:
        return [c for c in obj if c is not None]
    except Exception:
        return []


def descendants(obj):
    for child in children(obj):
        yield child
        yield from descendants(child)


def role(obj):
    return obj.getRole()


def role_named(name):
    """The role constant that NAME stands for: "push button" is pyatspi.ROLE_PUSH_BUTTON."""
    constant = getattr(pyatspi, "ROLE_" + name.upper().replace(" ", "_"), None)
    if constant is None:
        raise Failure(f"no role named [{name}]")
    return constant


def showing(obj):
    states = obj.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def describe(obj):
    text = f"{obj.getRoleName()} [{obj.name}]"
    if obj.description:
        text += f" ({obj.description})"
    return text


def find(app, control, role_name=None, index=None, seconds=10):
    """The one object that CONTROL names, waited for."""
    wanted = None if role_name is None else role_named(role_name)
    end = time.monotonic() + seconds
    while True:
        if control.startswith(PATH_PREFIX):
            matches = [o for o in descendants(app) if o.path == control]
        else:
            matches = [
                o
                for o in descendants(app)
                if o.name == control and (wanted is None or role(o) == wanted) and showing(o)
            ]
        if index is not None and index < len(matches):
            return matches[index]
        if index is None and len(matches) == 1:
            return matches[0]
        if index is None and len(matches) > 1:
            raise Failure(
                f"{len(matches)} controls named [{control}]: "
                + "; ".join(describe(o) for o in matches)
            )
        if time.monotonic() > end:
            of_role = f" of role {role_name}" if role_name else ""
            raise Failure(f"no showing control [{control}]{of_role}")
        time.sleep(0.2)


def rect(obj):
    box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def do_action(obj, name):
    action = obj.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise Failure(f"{describe(obj)} has no action {name}; it has {names}")
    if not action.doAction(names.index(name)):
        raise Failure(f"{describe(obj)}: the action {name} failed")


def text_of(obj):
    if role(obj) == pyatspi.ROLE_COMBO_BOX:
        edits = [c for c in children(obj) if role(c) == pyatspi.ROLE_TEXT]
        if not edits:
            raise Failure(f"{describe(obj)} has no edit field")
        obj = edits[0]
    text = obj.queryText()
    return text.getText(0, text.characterCount)


def items_of(obj):
    return [o.name for o in descendants(obj) if role(o) == pyatspi.ROLE_LIST_ITEM]


def press_keys(names):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    for name in names:
        keysym = x11.XStringToKeysym(name.encode())
        if not keysym:
            raise Failure(f"no key named {name}")
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        time.sleep(0.1)


def page_tabs(app):
    tabs = [o for o in descendants(app) if role(o) == pyatspi.ROLE_PAGE_TAB]
    if not tabs:
        raise Failure("no page tabs")
    return tabs


def current_page(app, seconds=5):
    """The page that shows, of those the page control (a layered pane) holds."""
    end = time.monotonic() + seconds
    while True:
        for pane in (o for o in descendants(app) if role(o) == pyatspi.ROLE_LAYERED_PANE):
            pages = [p for p in children(pane) if showing(p)]
            if len(pages) == 1:
                return pages[0]
        if time.monotonic() > end:
            raise Failure("no page shows")
        time.sleep(0.1)


def open_page(app, caption):
    """Opens a page by its tab; the row of tabs is named after the current one."""
    do_action(find(app, caption, "page tab"), "Press")
    end = time.monotonic() + 5
    while [o.name for o in descendants(app) if role(o) == pyatspi.ROLE_PAGE_TAB_LIST] != [caption]:
        if time.monotonic() > end:
            raise Failure(f"the page [{caption}] does not open")
        time.sleep(0.1)


def controls_of(container):
    """The controls of a page, containers included, without going into the controls themselves."""
    for child in children(container):
        yield child
        if role(child) in CONTAINERS:
            yield from controls_of(child)


def walk(app):
    faults = []
    tabs = page_tabs(app)
    captions = [t.name for t in tabs]
    for caption in captions:
        open_page(app, caption)
        page = current_page(app)
        controls = list(controls_of(page))
        print(f"page [{caption}]: {len(controls)} controls")
        for obj in controls:
            line = f"    {describe(obj)}"
            print(line)
            if not showing(obj):
                faults.append(f"[{caption}] on the bus, yet not showing: {describe(obj)}")
            if role(obj) in NO_ROLE:
                faults.append(f"[{caption}] a control without a role: {describe(obj)}")
            if not obj.name.strip():
                faults.append(f"[{caption}] a control without a name: {describe(obj)}")
    # Nothing hidden anywhere on the bus, on any page, at any depth.
    for obj in descendants(app):
        if obj.name in HIDDEN_TEXTS:
            faults.append(f"a hidden control is on the bus: {describe(obj)}")
        if role(obj) == pyatspi.ROLE_TEXT and "Text" in obj.get_interfaces():
            if text_of(obj) in HIDDEN_TEXTS:
                faults.append(f"a hidden field is on the bus: {describe(obj)}")
    # Back to the first page, as the program starts.
    open_page(app, captions[0])
    if faults:
        raise Failure("\n".join(faults))


def listen(pid, path):
    out = open(path, "w", encoding="utf-8", buffering=1)

    def on_event(event):
        source = event.source
        try:
            if source is None or source.get_process_id() != pid:
                return
            source.clear_cache()  # states as they are now, not as first seen
            line = "\t".join(
                [event.type, source.getRoleName(), source.name, str(showing(source)),
                 str(source.getIndexInParent())]
            )
        except Exception as error:  # the source may be gone by now
            line = f"{event.type}\t?\t?\t?\t{error}"
        out.write(line + "\n")

    pyatspi.Registry.registerEventListener(on_event, "object", "focus", "window")
    # The main loop runs in C, where a Python signal handler would wait for the next event.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, pyatspi.Registry.stop)
    out.write("listening\n")
    pyatspi.Registry.start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("pid", type=int)
    parser.add_argument("--role")
    parser.add_argument("--index", type=int)
    parser.add_argument("command")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_intermixed_args()
    app = application(args.pid)

    def control():
        if not args.arguments:
            raise Failure(f"{args.command} needs a control")
        return find(app, args.arguments[0], args.role, args.index)

    if args.command == "wait":
        current_page(app, 20)
    elif args.command == "rect":
        print(*rect(control()))
    elif args.command == "do":
        if len(args.arguments) != 2:
            raise Failure("do needs a control and an action")
        do_action(control(), args.arguments[1])
    elif args.command == "text":
        print(text_of(control()))
    elif args.command == "items":
        for name in items_of(control()):
            print(name)
    elif args.command == "states":
        for state in control().getState().getStates():
            print(pyatspi.stateToString(state))
    elif args.command == "keys":
        press_keys(args.arguments)
    elif args.command == "walk":
        walk(app)
    elif args.command == "listen":
        listen(args.pid, args.arguments[0])
    else:
        raise Failure(f"no command {args.command}")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)
