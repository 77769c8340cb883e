"""What a page of the ERP asks of new windows: window.open gives a pop-up window of the shell
that shares the ERP session, closes itself with window.close() and never opens anything but a
web page; links that ask for a new window go to the desktop's default browser, from the ERP
origin only; the zoom keys and Ctrl+wheel zoom the one window they are pressed in."""

import json
import time
import unittest

from harness import APP_TITLE, ERP_ORIGIN, QUIET_PERIOD, ShellTestCase, wait_until

# Every page watches its zoom (the viewport's width in CSS pixels shrinks as the zoom grows)
# and reports each change, naming its window: the pop-up is the one with an opener.
COMMON = r"""
const bridge = window.__TARMEL_INTERNALS__;
const who = window.opener ? 'popup' : 'main';
const attempt = (promise) => promise.then((ok) => ({ok: ok}), (error) => ({error: String(error)}));
let shownWidth = null;
setInterval(() => {
  if (shownWidth !== null && innerWidth !== shownWidth) {
    report({event: 'zoom-seen', who: who, innerWidth: innerWidth, ratio: devicePixelRatio});
  }
  shownWidth = innerWidth;
}, 100);
// A control over the whole page, so a click anywhere in the window reaches it.
function cover(element, left, width) {
  element.style.cssText = 'position:fixed;top:0;height:100vh;z-index:9999;display:block;' +
                          'left:' + left + ';width:' + width;
  document.body.appendChild(element);
}
addEventListener('unhandledrejection', (e) => report({event: 'rejection', reason: String(e.reason)}));
"""

# The main window signs in, then each click on its page asks for the next address in a new
# window. The pop-up reports what it is and closes itself on Escape.
POPUPS = COMMON + r"""
const ASKED = ['file:///etc/hosts', 'tarmel://localhost/', 'ipc://localhost/x', '/erp/rezepte'];
if (who === 'main' && location.pathname === '/erp/login') addEventListener('load', async () => {
  await fetch('/erp/login', {method: 'POST', body: new URLSearchParams({benutzer: 'apotheke'})});
  location.href = '/erp';
});
if (who === 'main' && location.pathname === '/erp') addEventListener('load', () => {
  let next = 0;
  const button = document.createElement('button');
  button.textContent = 'Beleg';
  button.onclick = () => {
    const address = ASKED[next++];
    const opened = window.open(address, '_blank', 'width=520,height=380,left=100,top=120');
    report({event: 'asked', address: address, opened: opened !== null});
  };
  cover(button, '0', '100vw');
  report({event: 'ready'});
});
if (who === 'popup') addEventListener('load', async () => {
  addEventListener('keydown', (e) => { if (e.key === 'Escape') window.close(); });
  report({event: 'popup',
          innerWidth: innerWidth, innerHeight: innerHeight,
          windowTitle: await attempt(bridge.invoke('plugin:window|title')),
          ownCommand: await attempt(bridge.invoke('open_impersonation_window', {}))});
});
"""

FOREIGN = ERP_ORIGIN.replace("//localhost", "//127.0.0.1")

# On the ERP page: a "_blank" link on the left half, a plain link on the right half; F2 sends
# the window to a page of another origin with a "_blank" link of its own.
LINKS = COMMON + f"""
const FOREIGN = {json.dumps(FOREIGN)};
""" + r"""
addEventListener('load', () => {
  const foreign = location.origin === FOREIGN;
  const blank = document.createElement('a');
  blank.href = foreign ? 'https://hilfe.example/fremd' : 'https://hilfe.example/neu';
  blank.target = '_blank';
  blank.textContent = 'neues Fenster';
  cover(blank, '0', '50vw');
  const plain = document.createElement('a');
  plain.href = 'https://hilfe.example/strg';
  plain.textContent = 'Strg-Klick';
  cover(plain, '50vw', '50vw');
  addEventListener('keydown', (e) => { if (e.key === 'F2') location.href = FOREIGN + '/erp/lager'; });
  report({event: 'ready', foreign: foreign});
});
addEventListener('click', (e) => report({event: 'click', prevented: e.defaultPrevented, ctrl: e.ctrlKey}));
"""

NOT_ALLOWED = "Command {} not allowed by ACL"


class PopupsAndLinksTest(ShellTestCase):
    def windows(self, shell):
        """The X ids of the visible windows of `shell`: the main window, titled APP_TITLE, and
        pop-ups, titled by their own documents."""
        return shell.visible_windows()

    def click(self, window, x, y, *modifiers):
        self.desktop.x("xdotool", "mousemove", "--window", window, str(x), str(y))
        command = ["xdotool"]
        for key in modifiers:
            command += ["keydown", key]
        command += ["click", "1"]
        for key in modifiers:
            command += ["keyup", key]
        self.desktop.x(*command)

    def activate(self, window):
        self.desktop.x("xdotool", "windowactivate", "--sync", window)

    def test_window_open_gives_a_popup_in_the_session_and_zoom_stays_per_window(self):
        self.desktop.set_page_script(POPUPS)
        shell = self.start_shell()
        self.desktop.wait_for_probe("ready", timeout=90)
        main = shell.window()

        # Addresses other than web pages open nothing.
        for n, address in enumerate(["file:///etc/hosts", "tarmel://localhost/",
                                     "ipc://localhost/x"], start=1):
            self.click(main, 700, 450)
            asked = self.desktop.wait_for_probe("asked", count=n)
            self.assertEqual((asked["address"], asked["opened"]), (address, False))
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.windows(shell), [main])

        # The receipt opens in a pop-up of the requested size, which the opener's session
        # cookie follows; the pop-up's page earns no grant that the ERP page lacks.
        self.click(main, 700, 450)
        asked = self.desktop.wait_for_probe("asked", count=4)
        self.assertEqual((asked["address"], asked["opened"]), ("/erp/rezepte", True))
        popup = self.desktop.wait_for_probe("popup")
        self.assertEqual((popup["innerWidth"], popup["innerHeight"]), (520, 380))
        self.assertEqual(popup["windowTitle"],
                         {"error": NOT_ALLOWED.format("plugin:window|title")})
        self.assertIn("missing required key url", popup["ownCommand"]["error"])
        main_cookies = {r["cookies"] for r in self.desktop.page_requests() if r["path"] == "/erp"}
        popup_cookies = [r["cookies"] for r in self.desktop.page_requests()
                         if r["path"] == "/erp/rezepte"]
        self.assertEqual(len(popup_cookies), 1)
        self.assertIn("tarmel_sitzung=demo-", popup_cookies[0])
        self.assertEqual({popup_cookies[0]}, main_cookies)
        popup_window = wait_until(lambda: [w for w in self.windows(shell) if w != main], 10,
                                  "the pop-up window")[0]
        # Placed where the page asked (give or take the window manager's frame), not centred.
        geometry = self.desktop.x("xdotool", "getwindowgeometry", popup_window)
        x, y = (int(n) for n in geometry.split("Position: ")[1].split()[0].split(","))
        self.assertTrue(100 <= x <= 110 and 120 <= y <= 180, geometry)

        # The zoom keys and Ctrl+wheel zoom the main window only, one step each.
        self.activate(main)
        base = 1440
        steps = [(["key", "ctrl+plus"], 1.1), (["key", "ctrl+equal"], 1.25),
                 (["key", "ctrl+KP_Add"], 1.5), (["key", "ctrl+0"], 1.0),
                 (["key", "ctrl+minus"], 0.9), (["key", "ctrl+KP_Subtract"], 0.8),
                 (["key", "ctrl+0"], 1.0), (["keydown", "ctrl", "click", "4", "keyup", "ctrl"], 1.1),
                 (["keydown", "ctrl", "click", "5", "keyup", "ctrl"], 1.0)]
        self.desktop.x("xdotool", "mousemove", "--window", main, "700", "450")
        for n, (action, zoom) in enumerate(steps, start=1):
            with self.subTest(action=action):
                self.assertEqual(self.desktop.x("xdotool", "getactivewindow"), main)
                self.desktop.x("xdotool", *action)
                seen = self.desktop.wait_for_probe("zoom-seen", count=n, who="main")
                self.assertAlmostEqual(seen["innerWidth"], base / zoom, delta=1)
        self.desktop.wait_for_exactly("zoom-seen", len(steps), who="main")
        self.assertEqual(self.desktop.probes("zoom-seen"),
                         [p for p in self.desktop.probes("zoom-seen") if p["who"] == "main"],
                         "the pop-up's zoom changed")

        # The pop-up closes itself; the shell and its main window go on.
        self.activate(popup_window)
        shell.keys("Escape", window=popup_window)
        wait_until(lambda: self.windows(shell) == [main], 10, "the pop-up to close")
        self.assertIsNone(shell.process.poll())

    def test_links_for_a_new_window_go_to_the_browser_from_the_erp_origin_only(self):
        self.desktop.set_page_script(LINKS)
        shell = self.start_on_login_page()
        self.desktop.wait_for_probe("ready", foreign=False)
        main = shell.window()

        # A "_blank" link and a ctrl-click each reach the desktop's opener once; the page
        # stays where it is and no window of the shell opens.
        self.click(main, 300, 450)
        wait_until(lambda: self.desktop.opened() == ["https://hilfe.example/neu"], 10,
                   "the opener with the _blank link")
        self.click(main, 1100, 450, "ctrl")
        wait_until(lambda: len(self.desktop.opened()) == 2, 10, "the opener with the ctrl-click")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop.opened(),
                         ["https://hilfe.example/neu", "https://hilfe.example/strg"])
        self.assertEqual([p["prevented"] for p in self.desktop.probes("click")], [True, True])
        self.assertEqual(self.desktop.probes("rejection"), [])
        self.assertEqual(self.windows(shell), [main])

        # A page of another origin is refused the opener.
        shell.keys("F2")
        self.desktop.wait_for_probe("ready", foreign=True)
        self.click(main, 300, 450)
        self.desktop.wait_for_probe("rejection",
                                    reason=NOT_ALLOWED.format("plugin:opener|open_url"))
        time.sleep(QUIET_PERIOD)
        self.assertEqual(len(self.desktop.opened()), 2)
        self.assertEqual(self.windows(shell), [main])


if __name__ == "__main__":
    unittest.main()
