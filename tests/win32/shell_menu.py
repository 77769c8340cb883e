"""The Win32 shell's menu bar driven from the keyboard under Wine, one state at a time: every key
is sent only once the state that the key before it made is there, as the test probe
(window_probe.cpp, "menu", one run per menu) reads it from the window manager: the window in
menu mode, which popup menu is shown and which of its entries is highlighted. Popup menus of the
menu bar open below their titles, so the submenu that is open is told by its popup's left edge,
further right for each later title; the entry by the highlighted rows, lower for each later
entry. Before each key the window must still be there."""

import os
import select
import subprocess

from wine_desktop import wait_until

# How long a key's effect on the menu may take to show on a loaded machine.
MENU_STATE_TIMEOUT = 30


class Popup:
    """A shown popup menu: its rectangle on the screen and the rows (top, bottom) of its
    highlighted entry, None when no entry is."""

    def __init__(self, numbers):
        self.left, self.top, self.right, self.bottom, top, bottom = numbers
        self.selected = (top, bottom) if top >= 0 else None

    def selects_first(self):
        """Whether the highlighted entry is the first: no other entry fits above it."""
        return self.selected is not None and \
            self.selected[0] - self.top < self.selected[1] - self.selected[0]

    def selects_last(self):
        """Whether the highlighted entry is the last: no other entry fits below it."""
        return self.selected is not None and \
            self.bottom - self.selected[1] < self.selected[1] - self.selected[0]

    def __repr__(self):
        return (f"Popup({self.left}, {self.top}, {self.right}, {self.bottom}, "
                f"selected={self.selected})")


class MenuState:
    """What the probe read: whether the window's thread is in menu mode with the window owning
    the menu, whether the window is in front, and the shown popup menus."""

    def __init__(self, lines):
        self.in_menu_mode = "mode=1" in lines[0].split()
        self.in_front = "foreground=1" in lines[0].split()
        self.popups = [Popup([int(n) for n in line.split()[1:]]) for line in lines[1:]
                       if line.startswith("popup ")]

    def popup(self):
        """The one popup shown in menu mode, else None."""
        return self.popups[0] if self.in_menu_mode and len(self.popups) == 1 else None

    def __repr__(self):
        return (f"MenuState(in_menu_mode={self.in_menu_mode}, in_front={self.in_front}, "
                f"popups={self.popups})")


class ShellMenu:
    """The menu bar of the shell window titled `title` (X window `window`) on `desktop`, read
    with the test probe `probe`."""

    def __init__(self, desktop, probe, title, window):
        self.desktop, self.probe, self.title, self.window = desktop, probe, title, window
        # One probe run answers every read of this menu (started at the first).
        self.reader = None

    def state(self):
        """The menu state now; None once the window is gone."""
        if self.reader is None:
            self.reader = self.desktop._spawn(["wine", self.probe, "menu", self.title],
                                              env=self.desktop.env(), stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE,
                                              stderr=subprocess.DEVNULL)
        self.reader.stdin.write(b"\n")
        self.reader.stdin.flush()
        # Read from the pipe itself: a buffered reader would keep lines that select() then
        # no longer sees.
        answer = b""
        while not answer.endswith(b"end\r\n") and not answer.endswith(b"end\n"):
            # The first answer waits for Wine to start the probe as well.
            ready, _, _ = select.select([self.reader.stdout], [], [], 2 * MENU_STATE_TIMEOUT)
            chunk = os.read(self.reader.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                raise AssertionError(f"the menu probe did not answer: {answer}")
            answer += chunk
        lines = [line.strip() for line in answer.decode().splitlines() if line.strip()]
        return None if lines[0] == "gone" else MenuState(lines[:-1])

    def wait_for(self, condition, what):
        """The first state that meets `condition`; fails naming `what` and the last state."""
        last = []

        def met():
            last[:] = [self.state()]
            return last[0] if last[0] is not None and condition(last[0]) else None
        try:
            return wait_until(met, MENU_STATE_TIMEOUT, what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the menu is {last[0] if last else None}") from None

    def key(self, key, ends_program=False):
        """Sends `key` to the window, which must still be there. A key that `ends_program` may
        find the window gone before xdotool has sent it (BadWindow), once the program has
        begun to end: its failure counts for nothing, and the caller judges the program's
        exit status instead."""
        if self.state() is None:
            raise AssertionError(f"the window {self.title} is gone before the key {key}")
        self.desktop.x("xdotool", "key", "--window", self.window, key, check=not ends_program)

    def bring_forward(self):
        """Activates the window and waits until Wine has it in the foreground: keys then reach
        it. Never done while a menu is open (activation ends menu mode)."""
        self.desktop.x("xdotool", "windowactivate", "--sync", self.window)
        self.wait_for(lambda s: s.in_front, f"{self.title} in the foreground")

    def open(self, submenu):
        """Opens the popup of the menu bar's title at index `submenu`: F10 enters menu mode,
        Down opens the first title's popup, and each Right the next title's. Returns the
        popup, its first entry highlighted."""
        self.wait_for(lambda s: not s.in_menu_mode and not s.popups, "no menu open")
        self.bring_forward()
        self.key("F10")
        self.wait_for(lambda s: s.in_menu_mode, "menu mode after F10")
        self.key("Down")
        popup = self.wait_for(lambda s: s.popup(), "the first popup after Down").popup()
        for index in range(1, submenu + 1):
            left = popup.left
            self.key("Right")
            popup = self.wait_for(lambda s: s.popup() and s.popup().left > left,
                                  f"the popup of title {index} after Right").popup()
        self.key("Home")
        return self.wait_for(lambda s: s.popup() and s.popup().selects_first(),
                             f"the first entry of title {submenu} highlighted").popup()

    def close(self):
        """Leaves menu mode with Escape, one popup level at a time."""
        while True:
            state = self.state()
            if state is None or (not state.in_menu_mode and not state.popups):
                return
            level = len(state.popups)
            self.key("Escape")
            self.wait_for(lambda s: len(s.popups) < level or not s.in_menu_mode,
                          "one menu level less after Escape")

    def choose(self, submenu, entry):
        """Activates the entry at index `entry` (separators not counted) of the title at
        `submenu`: each Down from the first entry once the one before has moved the highlight
        down, Return once the wanted entry is highlighted; waits until the menu is closed."""
        popup = self.open(submenu)
        for index in range(1, entry + 1):
            above = popup.selected[0]
            self.key("Down")
            popup = self.wait_for(
                lambda s: s.popup() and s.popup().selected and s.popup().selected[0] > above,
                f"entry {index} of title {submenu} highlighted after Down").popup()
        self.key("Return")
        self.wait_for(lambda s: not s.in_menu_mode and not s.popups, "the menu to close")

    def choose_last(self, submenu):
        """Activates the last entry of the title at `submenu` (End highlights it) with Return,
        for an entry that ends the program: the window may be gone before xdotool has sent
        Return (key, ends_program). The caller checks that the program ended as it should."""
        self.open(submenu)
        self.key("End")
        self.wait_for(lambda s: s.popup() and s.popup().selects_last(),
                      f"the last entry of title {submenu} highlighted after End")
        self.key("Return", ends_program=True)
