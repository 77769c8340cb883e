"""The main window as the user meets it: start page, user agent, sizes, title, closing."""

import re
import unittest

from harness import APP_TITLE, USER_AGENT, ShellTestCase, wait_until

# The demo's session cookie as a request carries it; its value is the session.
SESSION = re.compile(r"(?:^|;\s*)tarmel_sitzung=([^;]+)")


class MainWindowTest(ShellTestCase):
    def test_opens_the_login_page_with_the_desktop_user_agent(self):
        self.start_shell()
        load = self.desktop.wait_for_probe("load", path="/erp/login")
        first = self.desktop.page_requests()[0]
        self.assertEqual((first["method"], first["path"]), ("GET", "/erp/login"))
        self.assertEqual(len(USER_AGENT), 85)
        self.assertEqual(first["user_agent"], USER_AGENT)
        self.assertEqual(load["userAgent"], USER_AGENT)

    def test_web_view_area_opens_centred_at_1440x900_and_stops_at_1024x700(self):
        shell = self.start_shell()
        load = self.desktop.wait_for_probe("load", path="/erp/login")
        self.assertEqual((load["innerWidth"], load["innerHeight"]), (1440, 900))
        # The whole window, the window manager's frame included, is centred on the 1920 x 1200
        # screen, to the pixel that halving an odd difference leaves. The shell places it again
        # once the manager has framed it.
        window = shell.window()

        def off_centre():
            x, y, width, height = self.desktop.window_geometry(window)
            return (2 * x + width - 1920, 2 * y + height - 1200)
        wait_until(lambda: all(abs(d) <= 1 for d in off_centre()), 10,
                   f"the framed window centred (at first off by {off_centre()} half pixels)")
        self.desktop.x("xdotool", "windowsize", shell.window(), "600", "400")
        resized = self.desktop.wait_for_probe("resize")
        self.assertEqual((resized["innerWidth"], resized["innerHeight"]), (1024, 700))

    def test_document_title_leaves_the_window_title(self):
        shell = self.start_shell()
        load = self.desktop.wait_for_probe("load", path="/erp/login")
        self.assertEqual(load["title"], "Anmeldung · Demo")
        self.assertEqual(self.desktop.x("xdotool", "getwindowname", shell.window()), APP_TITLE)

    def test_closing_the_only_window_ends_the_process_with_status_0(self):
        shell = self.start_on_login_page()
        self.desktop.x("wmctrl", "-c", APP_TITLE)
        self.assertEqual(shell.wait(), 0)

    def test_login_cookie_survives_a_restart(self):
        shell = self.start_on_login_page()
        shell.keys("a", "p", "o", "Return")  # the user field has the focus
        signed_in = self.desktop.wait_for_probe("load", path="/erp")
        first_session = SESSION.search(signed_in["request_cookies"])
        self.assertIsNotNone(first_session, signed_in["request_cookies"])
        self.desktop.x("wmctrl", "-c", APP_TITLE)
        self.assertEqual(shell.wait(), 0)

        self.start_shell()
        self.desktop.wait_for_exactly("load", 2, path="/erp/login")
        second_start = [r for r in self.desktop.page_requests() if r["path"] == "/erp/login"][1]
        session = SESSION.search(second_start["cookies"])
        self.assertIsNotNone(session, second_start["cookies"])
        self.assertEqual(session.group(1), first_session.group(1))


if __name__ == "__main__":
    unittest.main()
