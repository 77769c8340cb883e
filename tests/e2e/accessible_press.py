"""Presses the button named <name> that a program's windows show, through the accessibility
bus, as a person's click would. Exits 1 when no such button is on the screen.
Run on the test desktop's session bus; the program is named by its process id.

Usage: accessible_press.py <process id> <name>"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from accessible_texts import showing  # noqa: E402


def find(element, name):
    if element is None or not showing(element):
        return None
    if element.get_role() == Atspi.Role.PUSH_BUTTON and element.get_name() == name:
        return element
    for index in range(element.get_child_count()):
        found = find(element.get_child_at_index(index), name)
        if found is not None:
            return found
    return None


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        for window in range(application.get_child_count()):
            button = find(application.get_child_at_index(window), name)
            if button is not None:
                button.get_action_iface().do_action(0)
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
