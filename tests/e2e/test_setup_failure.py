"""A set-up step that fails ends the process at once, and no window is ever shown, not even
the main window that the steps before it made."""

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


if __name__ == "__main__":
    unittest.main()
