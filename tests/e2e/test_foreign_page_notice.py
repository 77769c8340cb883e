"""The main window has no address bar. While it shows a page of another origin than the ERP's
(here: the ERP page sends it there, as a foreign frame's top.location would), a strip above the
page and the window title name that page's host, and the strip's button leads back to the ERP.
A page in fullscreen shows whose page it is and that Esc leaves it."""

import json
import unittest

from harness import (APP_TITLE, ERP_ORIGIN, FOREIGN_PAGE_TITLE, ShellTestCase, wait_until)

FOREIGN = ERP_ORIGIN.replace("//localhost", "//127.0.0.1")
FOREIGN_HOST = FOREIGN.split("://")[1]
BACK = "Zur\u00fcck zum ERP"

# The ERP's login page sends the window to the foreign page once per session; that page asks
# for fullscreen on a click.
SCENARIO = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const FOREIGN = {json.dumps(FOREIGN)};
""" + r"""
addEventListener('load', () => {
  if (location.origin === ERP && location.pathname === '/erp/login' &&
      !sessionStorage.getItem('sent')) {
    sessionStorage.setItem('sent', '1');
    location.href = FOREIGN + '/erp/lager';
  } else if (location.origin === FOREIGN) {
    addEventListener('click', () => document.documentElement.requestFullscreen()
        .then(() => report({event: 'fullscreen', entered: true}),
              (e) => report({event: 'fullscreen', entered: false, error: String(e)})));
    addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement) report({event: 'fullscreen-left'});
    });
    report({event: 'foreign-page'});
  }
});
"""


class ForeignPageNoticeTest(ShellTestCase):
    def texts(self, shell):
        return [t["name"] for t in self.desktop.accessible_texts(shell.process.pid)]

    def titled(self, title):
        return self.desktop.titled(title)

    def test_a_foreign_page_is_named_fullscreen_shows_its_host_and_the_button_leads_back(self):
        self.desktop.set_page_script(SCENARIO)
        shell = self.start_on_login_page(accessible=True)
        self.desktop.wait_for_probe("foreign-page", timeout=60)
        foreign_title = APP_TITLE + FOREIGN_PAGE_TITLE + FOREIGN_HOST
        main = wait_until(lambda: self.titled(foreign_title), 30, "the title naming the host")[0]
        strip = wait_until(lambda: [t for t in self.texts(shell) if FOREIGN_HOST in t and
                                    "nicht zum ERP" in t], 30, "the strip naming the host")
        self.assertIn(BACK, self.texts(shell), strip)

        # Fullscreen, asked for on a click: whose page it is and how to leave it.
        self.desktop.x("xdotool", "windowactivate", "--sync", main)
        self.desktop.x("xdotool", "mousemove", "--window", main, "400", "400", "click", "1")
        self.assertTrue(self.desktop.wait_for_probe("fullscreen", timeout=30)["entered"])
        wait_until(lambda: [t for t in self.texts(shell)
                            if "Vollbild" in t and FOREIGN_HOST in t and "Esc" in t], 30,
                   "the fullscreen notice")
        shell.keys("Escape", window=main)
        self.desktop.wait_for_probe("fullscreen-left", timeout=30)
        wait_until(lambda: not [t for t in self.texts(shell) if "Vollbild" in t], 30,
                   "the fullscreen notice to go")

        # The way back: the window's start page, under the ERP's title, without the strip.
        self.desktop.accessible_press(shell.process.pid, BACK)
        self.desktop.wait_for_probe("load", count=2, path="/erp/login", timeout=60)
        wait_until(lambda: self.titled(APP_TITLE), 30, "the ERP's title again")
        self.assertFalse([t for t in self.texts(shell) if FOREIGN_HOST in t])
        self.assertNotIn(BACK, self.texts(shell))


if __name__ == "__main__":
    unittest.main()
