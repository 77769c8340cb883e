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

    def close(self):
        # The prefix's wineserver outlives the programs; it ends here, before the X server.
        subprocess.run(["wineserver", "-k"], env=self.env(), capture_output=True)
        super().close()
        subprocess.run(["wineserver", "-w"], env=self.env(), capture_output=True)
