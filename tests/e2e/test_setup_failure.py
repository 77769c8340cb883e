"""A set-up step that fails ends the process at once, without a window."""

import unittest

from harness import REFUSING_SHELL, ShellTestCase


class SetupFailureTest(ShellTestCase):
    def test_refused_main_window_ends_with_failure_and_no_window(self):
        shell = self.start_shell(REFUSING_SHELL)
        self.assertNotEqual(shell.wait(), 0)
        lines = shell.stderr_text().splitlines()
        self.assertIn("Failed to setup app: the main window is refused in this test build", lines)
        self.assertEqual(self.desktop.page_requests(), [])
        self.assertEqual(self.desktop.x("xdotool", "search", "--name", "Tarmel", check=False), "")


if __name__ == "__main__":
    unittest.main()
