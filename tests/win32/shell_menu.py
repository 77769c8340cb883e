"""The Win32 shell's menu bar driven from the keyboard under Wine, one state at a time: every key
is sent only once the state that the key before it made is there, as the test probe
(window_probe.cpp, "menu", one run per menu) reads it from the window manager: the window in menu mode, and which
popup menu is shown. Popup menus of the menu bar open below their titles, so the submenu that
is open is told by its popup's left edge, further right for each later title."""

import os
import select
import subprocess

from wine_desktop import wait_until

# How long a key's effect on the menu may take to show on a loaded machine.
MENU_STATE_TIMEOUT = 30


class MenuState:
    """What the probe read: whether the window's thread is in menu mode with the window owning
    the menu, and the shown popup menus' rectangles (left, top, right, bottom)."""

    def __init__(self, lines):
        self.in_menu_mode = "mode=1" in lines[0].split()
        self.in_front = "foreground=1" in lines[0].split()
        self.popups = [tuple(int(n) for n in line.split()[1:]) for line in lines[1:]
                       if line.startswith("popup ")]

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

    def key(self, key, check=True):
        self.desktop.x("xdotool", "key", "--window", self.window, key, check=check)

    def bring_forward(self):
        """Activates the window and waits until Wine has it in the foreground: keys then reach
        it. Never done while a menu is open (activation ends menu mode)."""
        self.desktop.x("xdotool", "windowactivate", "--sync", self.window)
        self.wait_for(lambda s: s.in_front, f"{self.title} in the foreground")

    def open(self, submenu):
        """Opens the popup of the menu bar's title at index `submenu`: F10 enters menu mode,
        Down opens the first title's popup, and each Right the next title's. Returns the
        state with that popup open."""
        self.wait_for(lambda s: not s.in_menu_mode and not s.popups, "no menu open")
        self.bring_forward()
        self.key("F10")
        self.wait_for(lambda s: s.in_menu_mode, "menu mode after F10")
        self.key("Down")
        state = self.wait_for(lambda s: s.in_menu_mode and len(s.popups) == 1,
                              "the first popup after Down")
        for index in range(1, submenu + 1):
            left = state.popups[0][0]
            self.key("Right")
            state = self.wait_for(
                lambda s: s.in_menu_mode and len(s.popups) == 1 and s.popups[0][0] > left,
                f"the popup of title {index} after Right")
        return state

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
        `submenu`: Home selects the popup's first entry, Down each next one, Return activates;
        waits until the menu is closed."""
        self.open(submenu)
        for key in ["Home"] + ["Down"] * entry + ["Return"]:
            self.key(key)
        self.wait_for(lambda s: not s.in_menu_mode and not s.popups, "the menu to close")

    def choose_last(self, submenu):
        """Activates the last entry of the title at `submenu` (End selects it) with Return, for
        an entry that ends the program: the window may be gone before the menu closes, and
        before xdotool has sent the key, whose failure then counts for nothing. The caller
        checks that the program ended as it should."""
        self.open(submenu)
        self.key("End")
        self.key("Return", check=False)
