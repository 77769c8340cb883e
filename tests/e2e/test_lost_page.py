"""A window whose page is lost. The web process crashed: the page comes back, still logged in,
and a crash loop ends on the shell's own page, whose button tries again. The ERP cannot be
reached: the shell's own page says so (address and reason shown as text), and the ERP comes
back by itself, or at once with the page's button."""

import json
import time
import unittest

from harness import (ERP_ORIGIN, QUIET_PERIOD, SHELL_PAGE_BACKGROUND, START_TIMEOUT,
                     TEST_GRANTS_SHELL, ShellTestCase, needs)
from test_app_menu import DASHBOARD
from test_main_window import SESSION

CRASHED_PAGE = "/abgestuerzt.html"
UNREACHABLE_PAGE = "/nicht-erreichbar.html"
# The shell tries an unreachable ERP address again after this long (ERP_RETRY_INTERVAL).
RETRY_INTERVAL = 30

# Asks the test build to show its page about an unreachable ERP for an address and an engine
# text that both hold markup.
HOSTILE_REASON = '<img src=x onerror="document.title=1"><b>fett</b>'
SHOW_HOSTILE_PAGE = """
const bridge = window.__TARMEL_INTERNALS__;
if (location.pathname === '/erp/login') addEventListener('load', () => {
  bridge.invoke('plugin:test|show_unreachable_page',
                {address: location.origin + '/erp/<img src=x onerror=alert(1)>',
                 reason: %s});
});
""" % json.dumps(HOSTILE_REASON)


class LostPageTestCase(ShellTestCase):
    def sign_in(self, shell):
        """Signs in on the login page; returns the session the ERP gave."""
        shell.keys("a", "p", "o", "Return")  # the user field has the focus
        signed_in = self.desktop.wait_for_probe("load", path="/erp")
        session = SESSION.search(signed_in["request_cookies"])
        self.assertIsNotNone(session, signed_in["request_cookies"])
        return session.group(1)

    def assert_dashboard_loads(self, count, session, timeout=30):
        load = self.desktop.wait_for_probe("load", count=count, path="/erp", timeout=timeout)
        self.assertEqual(SESSION.search(load["request_cookies"]).group(1), session)

    def show_the_unreachable_page(self):
        """Starts the test build on the login page, stops the server and has the shell load the
        ERP's dashboard, starts the server again once the window shows the shell's page about
        the unreachable ERP; (the shell, the page's report, when the load failed)."""
        shell = self.start_on_login_page(TEST_GRANTS_SHELL, accessible=True)
        self.desktop.stop_server()
        shell.choose(*DASHBOARD)  # the shell loads ERP + "/erp"
        failed_at = time.monotonic()
        # The server stays away until the load has failed: the window shows the shell's page
        # about it (which the page's report tells once the server is back, sending it again
        # until the server takes it).
        shell.wait_for_own_page()
        self.desktop.start_server()
        page = self.desktop.wait_for_probe("asset-page", path=UNREACHABLE_PAGE, timeout=20)
        return shell, page, failed_at

    def kill_web_processes(self, shell):
        shell.kill_web_processes()


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class CrashedPageTest(LostPageTestCase):
    def test_a_crash_reloads_logged_in_and_a_crash_loop_ends_on_the_shell_page(self):
        shell = self.start_on_login_page(TEST_GRANTS_SHELL)
        session = self.sign_in(shell)

        # Two crashes: each time the page comes back, logged in.
        for count in (2, 3):
            self.kill_web_processes(shell)
            self.assert_dashboard_loads(count, session)

        # The third crash within a minute: the shell's page, and no reload.
        self.kill_web_processes(shell)
        page = self.desktop.wait_for_probe("asset-page", path=CRASHED_PAGE, timeout=30)
        self.assertIn("Die Seite wurde mehrfach unerwartet beendet", page["text"])
        self.assertIn(ERP_ORIGIN + "/erp", page["text"])
        self.assertIn("Erneut versuchen", page["text"])
        self.assertEqual(page["label"], "main")
        self.assertEqual(page["bodyBackground"], SHELL_PAGE_BACKGROUND)
        self.desktop.wait_for_exactly("load", 3, path="/erp")

        # Its button (it has the focus) loads the page again, still logged in.
        shell.keys("Return")
        self.assert_dashboard_loads(4, session)
        self.assertIsNone(shell.process.poll())


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class UnreachableErpTest(LostPageTestCase):
    def test_the_erp_comes_back_by_itself_once_the_server_is_back(self):
        # The test build's pages of the shell report what they show, again and again until
        # the server takes the report.
        shell, page, failed_at = self.show_the_unreachable_page()
        self.assertEqual(page["label"], "main")
        for text in ("Tarmel ERP ist nicht erreichbar", ERP_ORIGIN + "/erp"):
            self.assertIn(text, page["text"])

        load = self.desktop.wait_for_probe("load", path="/erp", timeout=RETRY_INTERVAL + 20)
        waited = time.monotonic() - failed_at
        # Nothing but the shell's retry loads the address again, and that waits its interval.
        self.assertGreater(waited, RETRY_INTERVAL - 5)
        self.desktop.wait_for_exactly("load", 1, path="/erp")
        # The ERP replaced the shell's page: it came after the page's report, and nothing else
        # reported since.
        reports = self.desktop.probes()
        self.assertEqual(reports.index(page) + 1, reports.index(load), reports)
        self.assertEqual(reports[-1], load, reports)
        self.assertIsNone(shell.process.poll())


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class UnreachablePageTest(LostPageTestCase):
    def test_says_why_and_its_button_tries_again_at_once(self):
        shell, page, failed_at = self.show_the_unreachable_page()
        for text in ("Tarmel ERP ist nicht erreichbar",
                     "Der Server nimmt im Moment keine Verbindungen an.",
                     ERP_ORIGIN + "/erp", "Erneut versuchen"):
            self.assertIn(text, page["text"])
        self.assertEqual(page["bodyBackground"], SHELL_PAGE_BACKGROUND)
        self.assertEqual(self.desktop.probes("load")[-1]["path"], "/erp/login")

        shell.keys("Return")  # the page's button has the focus
        self.desktop.wait_for_probe("load", path="/erp", timeout=RETRY_INTERVAL)
        # The button, not the shell's retry, loaded it.
        self.assertLess(time.monotonic() - failed_at, RETRY_INTERVAL)

    def test_f5_tries_again_at_once_as_its_button_does_and_no_find_bar_is_offered(self):
        shell, _, failed_at = self.show_the_unreachable_page()

        # The shell's own page gets none of the browser's keys: Ctrl+F opens no find bar.
        shell.keys("ctrl+f")
        time.sleep(QUIET_PERIOD)
        texts = [e["name"] for e in self.desktop.accessible_texts(shell.process.pid)]
        self.assertNotIn("Suchen", texts)
        # F5 loads the address that could not be reached, as the page's button does.
        shell.keys("F5")
        self.desktop.wait_for_probe("load", path="/erp", timeout=RETRY_INTERVAL)
        self.assertLess(time.monotonic() - failed_at, RETRY_INTERVAL)
        self.desktop.wait_for_exactly("load", 1, path="/erp")

    def test_shows_address_and_reason_as_text_never_as_markup(self):
        self.desktop.set_page_script(SHOW_HOSTILE_PAGE)
        self.start_shell(TEST_GRANTS_SHELL)
        page = self.desktop.wait_for_probe("asset-page", path=UNREACHABLE_PAGE,
                                           timeout=START_TIMEOUT)
        self.assertEqual(page["title"], "Tarmel ERP")
        for text in ("Tarmel ERP ist nicht erreichbar",
                     "Die Verbindung zum Server ist fehlgeschlagen. (" + HOSTILE_REASON + ")",
                     ERP_ORIGIN + "/erp/%3Cimg%20src=x%20onerror=alert(1)%3E",
                     "Erneut versuchen"):
            self.assertIn(text, page["text"])
        # The markup arrived as text: escaped in the document, no element made of it.
        self.assertIn("&lt;img src=x onerror=\"document.title=1\"&gt;&lt;b&gt;fett&lt;/b&gt;",
                      page["html"])
        self.assertNotIn("<img", page["html"])
        self.assertNotIn("<b>", page["html"])


if __name__ == "__main__":
    unittest.main()
