"""The browser's keys in the shell's windows: Ctrl+F and F3 find text in the page with a count
of the matches, Escape gives the page the focus back; F5 and Ctrl+Shift+R load the page again;
Alt+Left and Alt+Right, and the mouse's side buttons, go back and forward."""

import os
import time
import unittest

from harness import QUIET_PERIOD, ShellTestCase, wait_until

WORD = "Abrechnung"
ABRECHNUNG = "/erp/abrechnung"
LOGIN = "/erp/login"

# Once the login page has loaded, the first time in the window's session, the page goes on to
# the Abrechnung page (after the load event: a navigation during it replaces the page in the
# history); every page says each time it is shown (from the engine's history too).
ON_TO_ABRECHNUNG = """
addEventListener('pageshow', function () { report({event: 'shown'}); });
if (location.pathname === '%s') addEventListener('load', function () {
  if (sessionStorage.getItem('weiter')) return;
  sessionStorage.setItem('weiter', '1');
  setTimeout(function () { location.href = '%s'; }, 0);
});
""" % (LOGIN, ABRECHNUNG)

# The login page opens the Abrechnung page in a pop-up once it has loaded, the first time.
OPEN_ABRECHNUNG_POPUP = """
if (location.pathname === '%s') addEventListener('load', function () {
  if (sessionStorage.getItem('geoeffnet')) return;
  sessionStorage.setItem('geoeffnet', '1');
  setTimeout(function () { window.open('%s', 'abrechnung', 'width=900,height=600'); }, 0);
});
""" % (LOGIN, ABRECHNUNG)

# The main window's login page opens the Abrechnung page in a private window once it has loaded.
PRIVATE_TITLE = "Vertretung Abrechnung"
OPEN_ABRECHNUNG_PRIVATELY = """
if (location.pathname === '%s' && window.__TARMEL_INTERNALS__.metadata.currentWindow.label === 'main')
  addEventListener('load', function () {
    window.__TARMEL_INTERNALS__.invoke('open_impersonation_window',
        {url: location.origin + '%s', label: 'vertretung', title: '%s'});
  });
""" % (LOGIN, ABRECHNUNG, PRIVATE_TITLE)

# Keys the page sees while a person holds them for a shortcut.
MODIFIER_KEYS = ("Control", "Shift", "Alt", "Meta")

# On the Abrechnung page: how often its text holds the word (in any letter case), counted by the
# page itself, every key that reaches the page, and each time the page gets the focus.
COUNT_AND_KEYS = """
if (location.pathname === '%s') {
  addEventListener('load', function () {
    var text = document.body.innerText.toLowerCase(), word = '%s', count = 0, at = 0;
    while ((at = text.indexOf(word, at)) !== -1) { count++; at += word.length; }
    report({event: 'count', count: count});
  });
  addEventListener('keydown', function (e) { report({event: 'key', key: e.key}); });
  addEventListener('focus', function () { report({event: 'focus'}); });
}
""" % (ABRECHNUNG, WORD.lower())


class FindAndKeysTest(ShellTestCase):
    def texts(self, shell):
        return [element["name"] for element in self.desktop.accessible_texts(shell.process.pid)]

    def wait_for_texts(self, shell, wanted, absent=()):
        """Waits until the shell's windows show every text of `wanted` and none of `absent`."""
        def shown():
            texts = self.texts(shell)
            return all(t in texts for t in wanted) and not any(t in texts for t in absent)
        try:
            wait_until(shown, 30, f"the window to show {wanted} and not {absent}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; it shows {self.texts(shell)}") from None

    def close_the_find_bar(self, shell, count, window=None):
        """Escape closes the find bar of `window` (the main window unless given) and gives its
        page the focus back; waits until the bar is gone and the page has the focus, so that
        the next key is the page's."""
        focused = len(self.desktop.probes("focus"))
        shell.keys("Escape", window=window)
        self.wait_for_texts(shell, [], absent=["Suchen", f"{count} von {count}"])
        self.desktop.wait_for_probe("focus", count=focused + 1)

    def test_ctrl_f_finds_and_counts_the_matches_and_escape_gives_the_page_the_focus(self):
        self.desktop.set_page_script(ON_TO_ABRECHNUNG + COUNT_AND_KEYS)
        shell = self.start_on_login_page(accessible=True)
        count = self.desktop.wait_for_probe("count", path=ABRECHNUNG)["count"]
        self.assertGreater(count, 2, "the page shows the word more than twice")

        shell.keys("ctrl+f")
        self.wait_for_texts(shell, ["Suchen"])
        shell.keys(*WORD.lower())
        self.wait_for_texts(shell, [f"1 von {count}"])
        # Enter and F3 the next, with Shift the previous, around the ends.
        for keys, place in [("Return", 2), ("F3", 3), ("shift+Return", 2), ("shift+F3", 1),
                            ("shift+F3", count)]:
            shell.keys(keys)
            self.wait_for_texts(shell, [f"{place} von {count}"])

        self.close_the_find_bar(shell, count)
        # The page has the focus again: the next key is the page's, and none of the keys that
        # went to the bar (or that the shell took) reached it.
        shell.keys("x")
        self.desktop.wait_for_probe("key", key="x")
        time.sleep(QUIET_PERIOD)
        self.assertEqual([p["key"] for p in self.desktop.probes("key")
                          if p["key"] not in MODIFIER_KEYS], ["x"])

        # F3 opens the bar again, its text kept and looked for anew; a word the page does not
        # hold has no match.
        shell.keys("F3")
        self.wait_for_texts(shell, ["Suchen", f"1 von {count}"])
        shell.keys("q", "x", "z")
        self.wait_for_texts(shell, ["Keine Treffer"])

    def test_pop_ups_and_private_windows_have_find_bars_of_their_own(self):
        # (how the login page opens the Abrechnung page, the title of the window it opens in)
        cases = [(OPEN_ABRECHNUNG_POPUP, "^Abrechnung"),  # a pop-up titled by its document
                 (OPEN_ABRECHNUNG_PRIVATELY, f"^{PRIVATE_TITLE}$")]
        for script, title in cases:
            with self.subTest(window=title):
                self.desktop.set_page_script(script + COUNT_AND_KEYS)
                shell = self.start_on_login_page(accessible=True)
                try:
                    self.find_in_the_window_titled(shell, title)
                finally:
                    # The next case starts a shell of its own, on a server log of its own.
                    self.stop_and_check_shell(shell)
                    self.desktop.stop_server()
                    os.remove(self.desktop.request_log)
                    self.desktop.start_server()

    def find_in_the_window_titled(self, shell, title):
        """Finds the word in the Abrechnung page of the window titled `title` (a pattern) from
        its own find bar, and closes the bar again."""
        count = self.desktop.wait_for_probe("count", path=ABRECHNUNG)["count"]
        window = wait_until(lambda: self.desktop.x(
            "xdotool", "search", "--onlyvisible", "--name", title, check=False).split(), 30,
            f"the window {title}")[0]
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        shell.keys("ctrl+f", window=window)
        self.wait_for_texts(shell, ["Suchen"])
        shell.keys(*WORD.lower(), window=window)
        self.wait_for_texts(shell, [f"1 von {count}"])
        shell.keys("shift+Return", window=window)
        self.wait_for_texts(shell, [f"{count} von {count}"])
        self.close_the_find_bar(shell, count, window)
        shell.keys("x", window=window)
        self.desktop.wait_for_probe("key", key="x")

    def test_f5_loads_the_page_again_and_history_keys_and_side_buttons_go_back_and_forth(self):
        self.desktop.set_page_script(ON_TO_ABRECHNUNG)
        shell = self.start_on_login_page()
        window = shell.window()
        shown = {LOGIN: 1, ABRECHNUNG: 1}

        def requested(path):
            return len([r for r in self.desktop.page_requests() if r["path"] == path])

        def then_shown(path):
            shown[path] += 1
            self.desktop.wait_for_probe("shown", shown[path], path=path)

        self.desktop.wait_for_probe("shown", path=ABRECHNUNG)
        self.assertEqual(requested(ABRECHNUNG), 1)
        # F5 and Ctrl+Shift+R: the server sees the page asked for again each time.
        for key, requests in [("F5", 2), ("ctrl+shift+r", 3)]:
            shell.keys(key)
            then_shown(ABRECHNUNG)
            self.assertEqual(requested(ABRECHNUNG), requests, key)

        shell.keys("alt+Left")
        then_shown(LOGIN)
        shell.keys("alt+Right")
        then_shown(ABRECHNUNG)
        # The mouse's back (8) and forward (9) buttons over the page.
        self.desktop.x("xdotool", "mousemove", "--window", window, "400", "400")
        self.desktop.x("xdotool", "click", "8")
        then_shown(LOGIN)
        self.desktop.x("xdotool", "click", "9")
        then_shown(ABRECHNUNG)
        time.sleep(QUIET_PERIOD)
        self.assertEqual([len(self.desktop.probes("shown")), requested(ABRECHNUNG)],
                         [sum(shown.values()), 3])


if __name__ == "__main__":
    unittest.main()
