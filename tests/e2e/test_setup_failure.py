"""The fatal start-up paths: a set-up step that fails ends the process at once, and no window
is ever shown, not even the main window that the steps before it made; a shell started where
there is no display says why and ends."""

import unittest

from harness import REFUSING_SHELL, ShellTestCase


class SetupFailureTest(ShellTestCase):
    def test_setup_failing_after_the_main_window_ends_with_failure_and_no_window(self):
        managed_windows = self.desktop.spy("_NET_CLIENT_LIST")
        shell = self.start_shell(REFUSING_SHELL)
        self.assertNotEqual(shell.wait(), 0)
        lines = shell.stderr_text().splitlines()
        self.assertIn("Failed to setup app: the set-up fails after the main window exists in "
                      "this test build", lines)
        self.assertEqual(self.desktop.page_requests(), [])
        # Every value the window manager's list of windows took during the run: empty.
        record = managed_windows()
        self.assertNotIn("0x", record, "a window was shown; the window manager listed:\n" + record)

    def test_without_a_display_the_shell_says_why_and_ends_with_status_1(self):
        shell = self.start_shell(DISPLAY=None, WAYLAND_DISPLAY=None, GDK_BACKEND=None)
        self.assertEqual(shell.wait(), 1)
        self.assertEqual(shell.stderr_text().splitlines(),
                         ["Fehler beim Starten von Tarmel ERP: failed to initialize GTK: cannot "
                          "open display"])
        self.assertEqual(self.desktop.page_requests(), [])


if __name__ == "__main__":
    unittest.main()
