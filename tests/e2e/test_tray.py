"""The tray entry on a session bus with a StatusNotifierWatcher that appears after the shell."""

import json
import os
import subprocess
import sys
import unittest

from gi.repository import Gio, GLib

from harness import APP_TITLE, START_TIMEOUT, ShellTestCase, wait_until

ITEM_INTERFACE = "org.kde.StatusNotifierItem"

# The login page of the first main window opens its replacement under the label "main".
REPLACE_MAIN_WINDOW = r"""
const bridge = window.__TARMEL_INTERNALS__;
const label = bridge.metadata.currentWindow.label;
if (label === 'main' && location.pathname === '/erp/login')
  addEventListener('load', () => bridge.invoke('open_impersonation_window',
      {url: location.origin + '/erp/lieferanten', label: 'main', title: 'Tarmel ERP'}));
addEventListener('load', () => report({event: 'shown', label: label}));
"""


class TrayTest(ShellTestCase):
    def start_watcher(self):
        self.record = os.path.join(self.desktop.dir, "watcher.jsonl")
        watcher = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(__file__), "sni_watcher.py"),
             self.record], env=self.desktop.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(watcher.wait)
        self.addCleanup(watcher.terminate)
        self.assertEqual(watcher.stdout.readline().strip(), "ready")

    def registered_item(self):
        def registration():
            if not os.path.exists(self.record):
                return None
            with open(self.record) as record:
                lines = [json.loads(line) for line in record if line.strip()]
            return lines[-1] if lines else None
        return wait_until(registration, 15, "RegisterStatusNotifierItem")

    def watch_tray(self):
        """Starts the watcher and connects to the item that the shell registers there."""
        self.start_watcher()
        self.item = self.registered_item()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.desktop.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def item_call(self, method, *args):
        self.bus.call_sync(self.item["service"], "/StatusNotifierItem", ITEM_INTERFACE, method,
                           GLib.Variant("(ii)", args), None, Gio.DBusCallFlags.NONE, 5000, None)

    def item_property(self, name):
        reply = self.bus.call_sync(self.item["service"], "/StatusNotifierItem",
                                   "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", (ITEM_INTERFACE, name)), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    @staticmethod
    def states(record):
        """The window states in what `xprop -spy WM_STATE` wrote, in order."""
        return [line.split(":", 1)[1].strip() for line in record.splitlines()
                if line.strip().startswith("window state:")]

    def wait_until_handled(self, window):
        """Waits until the window manager has handled whatever the shell asked of it in reply
        to the item calls made so far. The shell answers a call on its main loop, and the
        toolkit sends its requests to the X server before that loop waits again, so once the
        shell has answered one more call, those requests are with the X server. The window
        manager then handles them before a request that the test sends after them: the test
        asks it to keep `window` above others and waits until it says so."""
        self.item_property("ToolTip")
        self.desktop.x("wmctrl", "-i", "-r", window, "-b", "add,above")
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.desktop.x(
            "xprop", "-id", window, "_NET_WM_STATE"), 10, "the window manager's answer")

    def visible_windows(self):
        return self.desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{APP_TITLE}$",
                              check=False).split()

    def test_only_activate_shows_and_focuses_the_hidden_main_window(self):
        shell = self.start_on_login_page()
        window = shell.window()
        self.watch_tray()  # a watcher that appears later still gets the item

        self.assertFalse(self.item_property("ItemIsMenu"))
        self.assertEqual(self.item_property("ToolTip")[2], APP_TITLE)

        self.desktop.x("xdotool", "windowminimize", "--sync", window)
        self.assertEqual(self.visible_windows(), [])
        # Every state the window takes from here on, and every window the manager lists.
        window_states = self.desktop.spy("WM_STATE", window)
        managed_windows = self.desktop.spy("_NET_CLIENT_LIST")
        for method in ("SecondaryActivate", "ContextMenu"):
            self.item_call(method, 0, 0)
        self.wait_until_handled(window)
        self.assertEqual(self.visible_windows(), [])
        self.assertEqual(self.states(window_states()), ["Iconic"])
        self.assertEqual(len(set(managed_windows().splitlines())), 1, managed_windows())
        self.item_call("Activate", 0, 0)
        wait_until(self.visible_windows, 10, "the main window to show")
        wait_until(lambda: self.desktop.x("xdotool", "getactivewindow", check=False) == window,
                   10, "the main window to take the focus")
    def test_a_main_window_that_the_page_replaced_takes_menu_commands_and_comes_forward(self):
        self.desktop.set_page_script(REPLACE_MAIN_WINDOW)
        shell = self.start_shell(accessible=True)
        self.watch_tray()
        self.desktop.wait_for_probe("load", path="/erp/lieferanten", timeout=START_TIMEOUT)
        wait_until(lambda: len(self.desktop.x("wmctrl", "-l").splitlines()) == 1, 10,
                   "the first main window to go")
        window = shell.window()
        shell.choose("Adressen", "Patienten & Kunden")
        self.desktop.wait_for_probe("shown", path="/erp/patienten", label="main")

        self.desktop.x("xdotool", "windowminimize", "--sync", window)
        self.assertEqual(self.visible_windows(), [])
        self.item_call("Activate", 0, 0)
        wait_until(self.visible_windows, 10, "the new main window to show")
        wait_until(lambda: self.desktop.x("xdotool", "getactivewindow", check=False) == window,
                   10, "the new main window to take the focus")
        self.assertIsNone(shell.process.poll(), "the shell ended")


if __name__ == "__main__":
    unittest.main()
