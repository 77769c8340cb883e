"""Tells the state of the menu bar of a program's windows, as the accessibility bus tells it:
{"submenu": the menu bar's selected submenu or null, "open": whether that submenu's items are
on the screen, "item": its selected item or null}. Run on the test desktop's session bus; the
program is named by its process id.

It answers requests on standard input, one JSON object a line, {"title": the window's title,
"changed_from": a state}, each once the state of that window's menu bar differs from
"changed_from" with a submenu open: one line {"ok": true, "state": the state}; after --timeout
seconds without one, {"ok": false, "state": the state as it is}. One process answers all the
requests of a test: starting the bindings anew for each key would take longer than the key.

Usage: accessible_menu.py <process id> [--timeout S]"""

import argparse
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# How often the state is read again while waiting for a change.
POLL_INTERVAL = 0.05


def has_state(element, state):
    return element.get_state_set().contains(state)


def selected_child(element):
    """The child that `element`'s selection holds (a menu bar's or a menu's), or None."""
    if Atspi.Selection.get_n_selected_children(element) < 1:
        return None
    return Atspi.Selection.get_selected_child(element, 0)


def find_role(element, role, depth=0):
    """The first element of `role` in the tree under `element` (depth first)."""
    if element is None or depth > 12:
        return None
    if element.get_role() == role:
        return element
    for index in range(element.get_child_count()):
        found = find_role(element.get_child_at_index(index), role, depth + 1)
        if found is not None:
            return found
    return None


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        candidate = desktop.get_child_at_index(index)
        if candidate is not None and candidate.get_process_id() == pid:
            return candidate
    return None


def menu_state(pid, title):
    """The state of the menu bar of the window of `pid` titled `title`; None when there is no
    such window (yet) or it has no menu bar."""
    app = application(pid)
    if app is None:
        return None
    # The toolkit's bridge tells the states as they change; reading them afresh each time
    # keeps this from answering with what an earlier read saw.
    app.clear_cache()
    windows = [app.get_child_at_index(index) for index in range(app.get_child_count())]
    windows = [w for w in windows if w is not None and w.get_name() == title]
    # Of two windows with that title (one closing, its replacement opening), the active one.
    windows.sort(key=lambda w: not has_state(w, Atspi.StateType.ACTIVE))
    for window in windows[:1]:
        bar = find_role(window, Atspi.Role.MENU_BAR)
        if bar is None:
            return None
        submenu = selected_child(bar)
        if submenu is None:
            return {"submenu": None, "open": False, "item": None}
        items = [submenu.get_child_at_index(i) for i in range(submenu.get_child_count())]
        item = selected_child(submenu)
        return {"submenu": submenu.get_name(),
                "open": any(i is not None and has_state(i, Atspi.StateType.SHOWING)
                            for i in items),
                "item": item.get_name() if item is not None else None}
    return None


def wait_for_change(pid, title, before, timeout):
    """(True, the first state that differs from `before` with a submenu open), or (False, the
    state as it is) after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        state = menu_state(pid, title)
        if state is not None and state != before and state["open"]:
            return True, state
        if time.monotonic() > deadline:
            return False, state
        time.sleep(POLL_INTERVAL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pid", type=int)
    parser.add_argument("--timeout", type=float, default=20)
    args = parser.parse_args()
    Atspi.init()
    for line in sys.stdin:
        request = json.loads(line)
        ok, state = wait_for_change(args.pid, request["title"], request["changed_from"],
                                    args.timeout)
        print(json.dumps({"ok": ok, "state": state}), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
