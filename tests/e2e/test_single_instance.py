"""One running shell per user session: a later start hands over to the running one, which
brings its main window forward; without a session bus every start runs on its own."""

import os
import unittest

from harness import APP_TITLE, ShellTestCase, wait_until


class SingleInstanceTest(ShellTestCase):
    def visible_windows(self):
        return self.desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{APP_TITLE}$",
                              check=False).split()

    def test_a_second_start_brings_the_first_window_forward_and_ends_with_status_0(self):
        first = self.start_on_login_page()
        window = first.window()
        self.desktop.x("xdotool", "windowminimize", window)
        wait_until(lambda: window not in self.visible_windows(), 10, "the window to be minimised")

        # The second start gets folders of its own, so whatever it wrote of a profile shows.
        second_home = os.path.join(self.desktop.dir, "second-start")
        second = self.start_shell(XDG_DATA_HOME=os.path.join(second_home, "data"),
                                  XDG_CACHE_HOME=os.path.join(second_home, "cache"))
        self.assertEqual(second.wait(30), 0)

        wait_until(lambda: self.desktop.x("xdotool", "getactivewindow", check=False) == window,
                   10, "the first shell's window to be shown and active")
        self.assertEqual(self.visible_windows(), [window])
        self.assertIsNone(first.process.poll())
        self.assertFalse(os.path.exists(second_home), os.listdir(self.desktop.dir))
        # Only the first shell ever loaded a page.
        self.desktop.wait_for_exactly("load", 1, path="/erp/login")

    def test_without_a_session_bus_the_shell_still_starts(self):
        no_bus = "unix:path=" + os.path.join(self.desktop.dir, "no-session-bus")
        shell = self.start_on_login_page(DBUS_SESSION_BUS_ADDRESS=no_bus)
        self.assertEqual(self.visible_windows(), [shell.window()])
        self.assertIsNone(shell.process.poll())


if __name__ == "__main__":
    unittest.main()
