"""The Win32 window shell under Wine with a child window in place of the web view, which
writes each request it gets to standard error ("web view <label>: navigate <url>" / "evaluate
<script>"): the main window's sizes, the menu bar, every menu item's way to the menu handler,
Ctrl+P, the two ways to end, the tray entry, and a later start that hands over to the running
shell.

Known Wine 8 differences, named where they matter:
- Wine's notification area has no taskbar under a plain X window manager: its tray is its own
  window, "Wine System Tray", which holds the entry's icon.
- Wine reports every monitor at 96 DPI under Xvfb, so only the 1.0 scale factor is exercised
  here (the scaling itself is a unit test of win32_platform_test).
- Wine 8 makes the process per-monitor DPI aware from the manifest, but does not report the
  window's context as per-monitor v2 (Windows does): the test pins Wine's answer.
"""

import os
import unittest

from shell_menu import ShellMenu
from wine_desktop import WineDesktop, wait_until

SHELL = os.environ["TARMEL_WINDOWS_SHELL"]
PROBE = os.environ["TARMEL_WINDOW_PROBE"]
ERP_ORIGIN = os.environ["TARMEL_ERP_ORIGIN"]
SCREENSHOTS = os.environ.get("TARMEL_SCREENSHOT_DIR", "")
APP_TITLE = "Tarmel ERP"

# Every entry of the menu that keyboard navigation stops at, per submenu, in order, with what
# its activation makes the main window's web view do (None: nothing at all).
MENU = [
    ("Datei", [("neue_bestellung", "navigate /erp/bestellungen"),
               ("neues_rezept", "navigate /erp/rezepte"),
               ("drucken", "evaluate window.print()"),
               ("abmelden", "navigate /erp/login")]),
    ("Adressen", [("patienten", "navigate /erp/patienten"),
                  ("lieferanten", "navigate /erp/lieferanten")]),
    ("Belege", [("bestellungen", "navigate /erp/bestellungen"),
                ("rezepte", "navigate /erp/rezepte"),
                ("abrechnung", "navigate /erp/abrechnung")]),
    ("Artikel", [("artikelstamm", "navigate /erp/artikel"),
                 ("lager", "navigate /erp/lager")]),
    ("Auswertung", [("dashboard", "navigate /erp"),
                    ("umsatz", "navigate /erp/reporting"),
                    ("datev", "navigate /erp/abrechnung")]),
    ("Einstellungen", [("stammdaten", "navigate /erp/einstellungen"),
                       ("benutzer", "navigate /erp/benutzer"),
                       ("aktualisieren", None)]),
]
QUIT_SUBMENU = 0  # "Beenden": the last entry of Datei, after "Abmelden"


def expected_line(effect):
    request, target = effect.split(" ", 1)
    if request == "navigate":
        target = ERP_ORIGIN + target
    return f"web view main: {request} {target}"


class Win32ShellTest(unittest.TestCase):
    def setUp(self):
        self.desktop = WineDesktop()
        self.addCleanup(self.desktop.close)
        self.stderr_path = os.path.join(self.desktop.dir, "shell.err")
        self.shell = self.desktop.start(SHELL, self.stderr_path)
        self.window = self.desktop.wait_for_window(self.shell, APP_TITLE, self.stderr_path)
        wait_until(lambda: self.probe("state").endswith("visible=1"), 30, "a visible window")
        self.menu = ShellMenu(self.desktop, PROBE, APP_TITLE, self.window)

    def probe(self, request):
        status, output = self.desktop.wine(PROBE, request, APP_TITLE)
        self.assertEqual(status, 0, f"the probe found no window for {request}")
        return output

    def lines(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def exit_status(self):
        return self.shell.wait(30)

    def test_main_window_sizes_and_place(self):
        self.assertEqual(self.probe("client"), "1440 900")
        left, top, right, bottom, *work = map(int, self.probe("placement").split())
        work_left, work_top, work_right, work_bottom = work
        # The 1920 x 1200 screen has room for the whole window: it is centred on the work
        # area on both axes, to the pixel that halving an odd difference leaves.
        self.assertLessEqual(abs((left + right) - (work_left + work_right)), 1,
                             "centred horizontally on the work area")
        self.assertLessEqual(abs((top + bottom) - (work_top + work_bottom)), 1,
                             f"centred vertically on the work area {work}: "
                             f"{(left, top, right, bottom)}")
        self.assertGreaterEqual(top, work_top)
        self.assertLessEqual(bottom, work_bottom)
        # A smaller size is refused: the client area stays at the minimum.
        self.assertEqual(self.probe("shrink"), "1024 700")
        self.assertEqual(self.lines()[0], expected_line("navigate /erp/login"))
        # Per-monitor aware from the manifest; "per_monitor_v2=0" is Wine 8's report.
        self.assertEqual(self.probe("dpi"), "dpi=96 awareness=2 per_monitor_v2=0")

    def test_menu_bar_every_item_and_ctrl_p(self):
        if SCREENSHOTS:
            # Each submenu open, for a person to look at the labels ("&", "…", "ü", Ctrl+P).
            os.makedirs(SCREENSHOTS, exist_ok=True)
            for submenu, (title, _) in enumerate(MENU):
                self.menu.open(submenu)
                self.desktop.screenshot(os.path.join(SCREENSHOTS, f"menu-{title}.png"))
                self.menu.close()
        # An entry that does nothing is judged by the next request the web view gets: it is
        # the next entry's (or Ctrl+P's), so nothing came in between.
        since = len(self.lines())
        for submenu, (title, entries) in enumerate(MENU):
            for entry, (item_id, effect) in enumerate(entries):
                with self.subTest(item=item_id):
                    self.menu.choose(submenu, entry)
                    if effect is not None:
                        self.assert_next_request(since, effect, item_id)
                        since += 1
        self.menu.bring_forward()
        self.menu.key("ctrl+p")
        self.assert_next_request(since, "evaluate window.print()", "Ctrl+P")
        self.assertIsNone(self.shell.poll())

    def assert_next_request(self, since, effect, what):
        """The web view's requests after the first `since` are just `effect`'s, from `what`."""
        wait_until(lambda: len(self.lines()) > since, 15, what)
        self.assertEqual(self.lines()[since:], [expected_line(effect)], what)

    def test_quit_item_ends_with_status_0_without_a_handler_call(self):
        before = len(self.lines())
        self.menu.choose_last(QUIT_SUBMENU)
        self.assertEqual(self.exit_status(), 0)
        self.assertEqual(self.lines()[before:], [])

    def test_closing_the_last_window_ends_with_status_0(self):
        self.desktop.x("wmctrl", "-c", APP_TITLE)
        self.assertEqual(self.exit_status(), 0)

    def test_tray_entry_brings_a_minimised_main_window_forward(self):
        self.desktop.x("xdotool", "windowminimize", "--sync", self.window)
        wait_until(lambda: "minimized=1" in self.probe("state"), 15, "the minimised window")
        self.desktop.click_first_tray_icon()
        wait_until(lambda: self.probe("state") == "minimized=0 foreground=1 visible=1", 15,
                   "the main window in front")

    def test_a_later_start_hands_over_to_the_running_shell(self):
        # Minimised first: restoring it proves that the running shell got the hand-over, which
        # Wine's foreground handling alone would not.
        self.desktop.x("xdotool", "windowminimize", "--sync", self.window)
        wait_until(lambda: "minimized=1" in self.probe("state"), 15, "the minimised window")
        before = len(self.lines())
        later_stderr = os.path.join(self.desktop.dir, "later.err")
        later = self.desktop.start(SHELL, later_stderr)
        self.assertEqual(later.wait(60), 0)
        wait_until(lambda: self.probe("state") == "minimized=0 foreground=1 visible=1", 15,
                   "the first main window in front")
        self.assertEqual(self.desktop.x("xdotool", "getactivewindow"), self.window)
        self.assertIsNone(self.shell.poll(), "the first shell still runs")
        self.assertEqual(len(self.desktop.x("xdotool", "search", "--name", f"^{APP_TITLE}$",
                                            check=False).split()), 1, "one main window")
        # The later start created no web view (the child window reports each one it is asked
        # for) and wrote nothing; the running one loaded nothing again.
        with open(later_stderr, encoding="utf-8", errors="replace") as f:
            self.assertEqual(f.read(), "")
        self.assertEqual(self.lines()[before:], [])


if __name__ == "__main__":
    unittest.main()
