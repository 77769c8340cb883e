"""Runs Windows programs of the build under Wine on an X server of their own (Xvfb) with a
small window manager (openbox), driven by xdotool as a person would. Every run uses the build
tree's Wine prefix, prepared once by prepare_wine_prefix.sh."""

import os
import subprocess
import sys

# The X desktop that these tests share with the Linux end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "desktop"))
from x_desktop import XDesktop, wait_until  # noqa: E402,F401 (wait_until: for the tests)

WINE_PREFIX = os.environ["WINEPREFIX"]
# Wine's notification area under a plain X window manager: a window of its own that holds the
# icons, the first in its top-left cell.
WINE_TRAY_TITLE = "Wine System Tray"
FIRST_TRAY_ICON = ("8", "8")
# How long Wine gets to show a tray icon on a loaded machine.
TRAY_TIMEOUT = 30


class WineDesktop(XDesktop):
    """Xvfb and openbox; programs started here run under Wine on that display."""

    def __init__(self):
        super().__init__(prefix="tarmel-wine-")

    def env(self, **extra):
        return super().env(**{
            "WINEPREFIX": WINE_PREFIX,
            "WINEDEBUG": "-all",
            # No installer prompts for Wine's .NET and HTML engines; no launchers written into
            # the user's desktop menus for shortcuts that installers create.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            **extra})

    def wine(self, *argv):
        """Runs a console program under Wine to its end; returns (status, standard output)."""
        result = subprocess.run(["wine", *argv], env=self.env(), capture_output=True,
                                text=True, timeout=60)
        return result.returncode, result.stdout.strip()

    def start(self, executable, stderr_path, extra_env=None):
        """Starts a program under Wine; `extra_env` adds variables for it (for example the
        switches of a test's stand-in DLL)."""
        with open(stderr_path, "w") as stderr:
            return self._spawn(["wine", executable], env=self.env(**(extra_env or {})),
                               stdout=subprocess.DEVNULL, stderr=stderr)

    def wait_for_window(self, program, title, stderr_path, timeout=60):
        """The X window id of `program`'s first window titled exactly `title`. Fails at once when
        the program ends first, and on either failure names its exit status, what it wrote to
        standard error and the windows on the screen, so that a window that never came says why."""
        def shown_or_ended():
            if program.poll() is not None:
                return "ended"
            return self.x("xdotool", "search", "--name", f"^{title}$", check=False).split()
        try:
            found = wait_until(shown_or_ended, timeout, f"the window {title!r}")
        except AssertionError as timeout_error:
            found = timeout_error
        if isinstance(found, list):
            return found[0]
        with open(stderr_path, encoding="utf-8", errors="replace") as stderr:
            written = stderr.read()
        windows = self.x("wmctrl", "-l", check=False)
        raise AssertionError(
            f"no window {title!r}: " + ("the program ended with status "
                                         f"{program.returncode}" if found == "ended"
                                         else str(found)) +
            f"\nits standard error:\n{written}\nthe windows on the screen:\n{windows}")

    def click_first_tray_icon(self):
        """Left-clicks the first icon in Wine's tray. Wine shows (maps) its tray window only
        once it holds an icon, so the click waits until the window is shown; the caller waits
        for the click's effect."""
        tray = wait_until(lambda: self.x("xdotool", "search", "--onlyvisible", "--name",
                                         f"^{WINE_TRAY_TITLE}$", check=False).split(),
                          TRAY_TIMEOUT, "Wine's tray window showing an icon")[0]
        self.x("xdotool", "mousemove", "--sync", "--window", tray, *FIRST_TRAY_ICON)
        self.x("xdotool", "click", "1")

    def close(self):
        # The prefix's wineserver outlives the programs; it ends here, before the X server.
        subprocess.run(["wineserver", "-k"], env=self.env(), capture_output=True)
        super().close()
        subprocess.run(["wineserver", "-w"], env=self.env(), capture_output=True)
