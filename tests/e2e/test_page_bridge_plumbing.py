"""The platform's page-bridge plumbing on a real web view, with hooks that echo."""

import os
import unittest

from harness import ERP_ORIGIN, ShellTestCase
from test_app_menu import DASHBOARD

ECHO_SHELL = os.environ["TARMEL_ECHO_HOOKS_SHELL"]


class PageBridgePlumbingTest(ShellTestCase):
    def test_scripts_scheme_and_posted_messages_reach_the_hooks(self):
        shell = self.start_shell(ECHO_SHELL, accessible=True)
        login = ERP_ORIGIN + "/erp/login"
        host = self.desktop.wait_for_probe("host", path="/erp/login")
        self.assertEqual((host["frozen"], host["type"]), (True, "function"))
        ipc = self.desktop.wait_for_probe("ipc", path="/erp/login")
        self.assertEqual((ipc.get("status"), ipc.get("text")),
                         (200, "main POST ipc://localhost/echo yes ping"), ipc)
        posted = self.desktop.wait_for_probe("posted", path="/erp/login")
        self.assertEqual((posted["label"], posted["url"], posted["message"]),
                         ("main", login, "hello from the page"))
        # The engine names the posting document: the top-level one, still shown, of a
        # committed load. Generations count from 1, one per committed load: the login page is
        # the window's first document, the page that the menu loads its second.
        self.assertEqual((posted["top"], posted["committed"]), (True, True))
        self.assertEqual(posted["generation"], 1)
        shell.choose(*DASHBOARD)  # the shell loads ERP + "/erp"
        posted = self.desktop.wait_for_probe("posted", path="/erp")
        self.assertEqual((posted["url"], posted["top"], posted["committed"], posted["generation"]),
                         (ERP_ORIGIN + "/erp", True, True, 2))


if __name__ == "__main__":
    unittest.main()
