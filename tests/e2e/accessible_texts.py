"""Prints, as one JSON list, what a program's windows show through the accessibility bus: for
every element that is on the screen now, its role, its name (a label's or a button's text) and
whether it is selected (a list's row, say).
Run on the test desktop's session bus; the program is named by its process id.

Usage: accessible_texts.py <process id>"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def showing(element):
    states = element.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def walk(element, found):
    if element is None or not showing(element):
        return
    name = element.get_name()
    if name:
        found.append({"role": element.get_role_name(), "name": name,
                      "selected": element.get_state_set().contains(Atspi.StateType.SELECTED)})
    for index in range(element.get_child_count()):
        walk(element.get_child_at_index(index), found)


def main():
    pid = int(sys.argv[1])
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        for window in range(application.get_child_count()):
            walk(application.get_child_at_index(window), found)
    print(json.dumps(found))


if __name__ == "__main__":
    main()
