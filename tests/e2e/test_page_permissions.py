"""Questions before an ERP page gets notifications or reads the clipboard: the German question
in the page's window, "Erlauben" and "Blockieren", the answer kept in the lasting profile across
a restart (the Permissions API reports it) and only for its window's life in a private window
(shown with the clipboard: the engine refuses notifications to private windows by itself);
a foreign frame inside the ERP page and a foreign page are refused without a question."""

import glob
import json
import os
import select
import subprocess
import sys
import time
import unittest
import urllib.parse

from harness import ERP_ORIGIN, ShellTestCase, wait_until
from x_desktop import stop_process

FOREIGN = ERP_ORIGIN.replace("//localhost", "//127.0.0.1")
HOST = urllib.parse.urlsplit(ERP_ORIGIN).netloc
FOREIGN_HOST = urllib.parse.urlsplit(FOREIGN).netloc
NOTIFICATION_QUESTION = f"{HOST} möchte Ihnen Benachrichtigungen anzeigen."
CLIPBOARD_QUESTION = f"{HOST} möchte die Zwischenablage lesen."
# The question's buttons by their Alt keys: "Erlauben" and "Blockieren".
ALLOW_KEY = "alt+e"
BLOCK_KEY = "alt+b"
PRIVATE_TITLE = "Vertretung"
# The identifier that names the profile's folder (the build's default).
IDENTIFIER = os.environ.get("TARMEL_IDENTIFIER", "de.tarmel.erp")
# What the person has copied from another program before the ERP page reads the clipboard.
COPIED_TEXT = "Rezept 4711 Cannabisblüten 10 g"

# Every page carries this script. F2 asks for notifications, F9 reads the clipboard, F4 goes to
# the foreign origin, F6 opens the private window, F7 goes to the page with the frame, F8 shows
# a notification; a page with "?rahmen" in its address shows
# a frame of the foreign origin over the whole window, which asks for notifications when
# clicked. Each page reports its notification state when it has loaded.
PAGE_SCRIPT = r"""
const FOREIGN = %s;
const PRIVATE_TITLE = %s;
const bridge = window.__TARMEL_INTERNALS__;
const label = bridge ? bridge.metadata.currentWindow.label : null;
const state = async () => ({permission: Notification.permission,
                            query: (await navigator.permissions.query({name: 'notifications'})).state});
const askForNotifications = async () => {
  const answer = await Notification.requestPermission();
  report(Object.assign({event: 'asked', label: label, origin: location.origin, top: window === top,
                        answer: answer}, await state()));
};
addEventListener('load', async () => {
  report(Object.assign({event: 'loaded', label: label, origin: location.origin,
                        top: window === top, search: location.search}, await state()));
  if (location.search === '?rahmen' && window === top) {
    const frame = document.createElement('iframe');
    frame.src = FOREIGN + '/erp/login?im-rahmen';
    frame.style.cssText = 'position:fixed;top:0;left:0;width:100vw;height:100vh;border:0';
    document.body.appendChild(frame);
  }
  if (location.search === '?im-rahmen') addEventListener('click', askForNotifications);
});
addEventListener('keydown', async (e) => {
  if (e.key === 'F2') askForNotifications();
  if (e.key === 'F9') {
    let text;
    try { text = await navigator.clipboard.readText(); } catch (error) { text = 'error: ' + error.name; }
    report({event: 'clipboard', label: label, text: text});
  }
  if (e.key === 'F4') location.href = FOREIGN + '/erp/login';
  if (e.key === 'F7') location.href = '/erp/login?rahmen';
  if (e.key === 'F8') {
    const shown = new Notification('Neues Rezept', {body: 'Rezept 4711 ist eingegangen'});
    shown.onclick = () => report({event: 'clicked', label: label});
    shown.onshow = () => report({event: 'shown', label: label});
  }
  if (e.key === 'F6')
    bridge.invoke('open_impersonation_window',
                  {url: location.origin + '/erp/login', label: 'vertretung', title: PRIVATE_TITLE});
});
""" % (json.dumps(FOREIGN), json.dumps(PRIVATE_TITLE))

# Holds its argument on the X clipboard and says "owned" once it does.
CLIPBOARD_OWNER = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk
Gtk.init([])
clipboard = Gtk.Clipboard.get_default(Gtk.Widget.get_display(Gtk.Invisible()))
clipboard.set_text(sys.argv[1], -1)
def owned():
    print("owned", flush=True)
    return False
GLib.idle_add(owned)
Gtk.main()
"""

# How long the shell has to show a question that must not come, once the page has its answer.
QUIET_PERIOD = 1.5


class PagePermissions(ShellTestCase):

    def setUp(self):
        super().setUp()
        self.desktop.set_page_script(PAGE_SCRIPT)

    def start(self):
        # With the toolkit's accessibility bridge, so that the test can read the question.
        return self.start_on_login_page(accessible=True)

    def questions(self, shell):
        return [t["name"] for t in self.desktop.accessible_texts(shell.process.pid)
                if "möchte" in t["name"]]

    def wait_for_question(self, shell, text):
        try:
            return wait_until(lambda: text in self.questions(shell), 30, f"the question {text!r}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the shell wrote:\n{shell.stderr_text()}\n"
                                 f"the pages reported: {self.desktop.probes()}") from None

    def assert_no_question(self, shell):
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.questions(shell), [])

    def own_clipboard(self, text):
        """Another program of the desktop holds `text` on the clipboard until the test ends."""
        owner = subprocess.Popen(
            [sys.executable, "-c", CLIPBOARD_OWNER, text], env=self.desktop.env(),
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, owner)
        self.assertEqual(owner.stdout.readline().strip(), "owned")

    def line_of(self, service, timeout=20):
        """The next line that the notification service prints, within `timeout` seconds."""
        ready, _, _ = select.select([service.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("the notification service heard nothing")
        return service.stdout.readline().strip()

    def remembered(self):
        files = glob.glob(os.path.join(self.desktop.data_home, "*", "page-permissions.txt"))
        if not files:
            return ""
        with open(files[0], encoding="utf-8") as kept:
            return kept.read()

    def test_an_erp_pages_notification_answer_is_asked_once_and_holds_after_a_restart(self):
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main", permission="default", query="prompt")
        shell.keys("F2")
        self.wait_for_question(shell, NOTIFICATION_QUESTION)
        shell.keys(ALLOW_KEY)
        asked = self.desktop.wait_for_probe("asked", label="main")
        self.assertEqual((asked["answer"], asked["permission"], asked["query"]),
                         ("granted", "granted", "granted"))
        self.assertEqual(self.questions(shell), [])
        self.assertIn(f"{ERP_ORIGIN} notifications allow\n", self.remembered())
        shell.stop()

        # The next start: the page learns the answer before it asks, and asking again brings
        # no question.
        again = self.start()
        self.desktop.wait_for_probe("loaded", count=2, label="main")
        loaded = self.desktop.probes("loaded")[-1]
        self.assertEqual((loaded["permission"], loaded["query"]), ("granted", "granted"))
        again.keys("F2")
        asked = self.desktop.wait_for_probe("asked", count=2, label="main")
        self.assertEqual(asked["answer"], "granted")
        self.assert_no_question(again)

    def test_a_notification_reaches_the_desktop_and_its_click_brings_the_window_forward(self):
        service = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "notification_service.py")],
            env=self.desktop.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, service)
        self.assertEqual(self.line_of(service), "ready")
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main")
        shell.keys("F2")
        self.wait_for_question(shell, NOTIFICATION_QUESTION)
        shell.keys(ALLOW_KEY)
        self.desktop.wait_for_probe("asked", label="main")
        shell.keys("F8")
        notified = json.loads(self.line_of(service))
        self.assertEqual(
            (notified["summary"], notified["body"], notified["icon"], notified["desktop_entry"]),
            ("Neues Rezept", "Rezept 4711 ist eingegangen", IDENTIFIER, IDENTIFIER))
        self.assertEqual(notified["actions"][0], "default")
        # The window is out of sight when the person clicks the notification.
        main = shell.window()
        self.desktop.x("xdotool", "windowminimize", "--sync", main)
        service.stdin.write("click\n")
        service.stdin.flush()
        self.desktop.wait_for_probe("clicked", label="main")
        wait_until(lambda: self.desktop.x("xdotool", "getactivewindow", check=False) == main, 20,
                   "the window that showed the notification to come forward")

    def test_blocked_is_remembered_as_well(self):
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main")
        shell.keys("F2")
        self.wait_for_question(shell, NOTIFICATION_QUESTION)
        shell.keys(BLOCK_KEY)
        asked = self.desktop.wait_for_probe("asked", label="main")
        self.assertEqual((asked["answer"], asked["query"]), ("denied", "denied"))
        shell.keys("F2")
        self.assertEqual(self.desktop.wait_for_probe("asked", count=2)["answer"], "denied")
        self.assert_no_question(shell)
        self.assertIn(f"{ERP_ORIGIN} notifications block\n", self.remembered())

    def test_a_file_of_answers_that_cannot_be_read_is_named_and_the_page_is_asked(self):
        folder = os.path.join(self.desktop.data_home, IDENTIFIER)
        os.makedirs(folder)
        with open(os.path.join(folder, "page-permissions.txt"), "wb") as kept:
            kept.write(b"tarmel page permissions 1\n" + ERP_ORIGIN.encode() +
                       b" notifications allow\n\x89PNG\r\n")
        shell = self.start()
        loaded = self.desktop.wait_for_probe("loaded", label="main")
        self.assertEqual((loaded["permission"], loaded["query"]), ("default", "prompt"))
        self.assertIn(f"tarmel: the remembered permission answers in "
                      f"{os.path.join(folder, 'page-permissions.txt')} cannot be read (line 3); "
                      f"the pages' questions are asked again\n", shell.stderr_text())
        shell.keys("F2")
        self.wait_for_question(shell, NOTIFICATION_QUESTION)
        shell.keys(ALLOW_KEY)
        self.assertEqual(self.desktop.wait_for_probe("asked", label="main")["answer"], "granted")
        self.assertEqual(self.remembered(),
                         f"tarmel page permissions 1\n{ERP_ORIGIN} notifications allow\n")

    def test_a_foreign_frame_and_a_foreign_page_are_refused_without_a_question(self):
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main")
        # The ERP page with a frame of another origin over the whole window: a click in it.
        shell.keys("F4")
        self.desktop.wait_for_probe("loaded", label="main", origin=FOREIGN, top=True)
        shell.keys("F2")
        asked = self.desktop.wait_for_probe("asked", origin=FOREIGN)
        self.assertEqual((asked["answer"], asked["query"]), ("denied", "denied"))
        self.assert_no_question(shell)
        self.assertIn(f"tarmel: refused notifications that a page of {FOREIGN} asked for\n",
                      shell.stderr_text())
        self.assertEqual(self.remembered(), "")

    def test_a_foreign_frame_inside_the_erp_page_is_refused_without_a_question(self):
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main")
        window = shell.window()
        shell.keys("F7")
        self.desktop.wait_for_probe("loaded", origin=FOREIGN, top=False, search="?im-rahmen")
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        self.desktop.x("xdotool", "mousemove", "--window", window, "300", "300")
        self.desktop.x("xdotool", "click", "1")
        asked = self.desktop.wait_for_probe("asked", origin=FOREIGN, top=False)
        self.assertEqual(asked["answer"], "denied")
        self.assert_no_question(shell)
        self.assertEqual(self.remembered(), "")

    def private_window(self):
        return wait_until(lambda: self.desktop.x(
            "xdotool", "search", "--onlyvisible", "--name", f"^{PRIVATE_TITLE}$",
            check=False).split() or None, 20, "the private window")[-1]

    def test_a_private_windows_answer_goes_with_it(self):
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main")
        self.own_clipboard(COPIED_TEXT)
        shell.keys("F6")
        self.desktop.wait_for_probe("loaded", label="vertretung", permission="default")
        private = self.private_window()
        # The engine itself refuses notifications to a private window's pages: no question.
        shell.keys("F2", window=private)
        self.assertEqual(self.desktop.wait_for_probe("asked", label="vertretung")["answer"],
                         "denied")
        self.assert_no_question(shell)
        shell.keys("F9", window=private)
        self.wait_for_question(shell, CLIPBOARD_QUESTION)
        shell.keys(ALLOW_KEY, window=private)
        self.assertEqual(self.desktop.wait_for_probe("clipboard", label="vertretung")["text"],
                         COPIED_TEXT)
        shell.keys("F9", window=private)
        self.assertEqual(
            self.desktop.wait_for_probe("clipboard", count=2, label="vertretung")["text"],
            COPIED_TEXT)
        self.assert_no_question(shell)
        # Not kept in the lasting profile: the main window is asked on its own.
        self.assertEqual(self.remembered(), "")
        main = shell.window()
        self.desktop.x("xdotool", "windowactivate", "--sync", main)
        shell.keys("F9", window=main)
        self.wait_for_question(shell, CLIPBOARD_QUESTION)
        shell.keys(BLOCK_KEY, window=main)
        self.assertEqual(self.desktop.wait_for_probe("clipboard", label="main")["text"],
                         "error: NotAllowedError")

        # The private window closes; a new one under the same label asks again. Closing a
        # window of a shell that runs with the accessibility bridge makes GTK's accessibility
        # print these criticals, with or without a question shown (a fault of its own, seen
        # with a private window that never asked anything); nothing else may be printed.
        shell.allow_warning("atk_state_set_contains_state: assertion 'ATK_IS_STATE_SET (set)'")
        shell.allow_warning("g_object_unref: assertion 'G_IS_OBJECT (object)' failed")
        self.desktop.x("wmctrl", "-i", "-c", private)
        wait_until(lambda: not self.desktop.x("xdotool", "search", "--onlyvisible", "--name",
                                              f"^{PRIVATE_TITLE}$", check=False).split(),
                   20, "the private window to close")
        self.desktop.x("xdotool", "windowactivate", "--sync", main)
        shell.keys("F6", window=main)
        self.desktop.wait_for_probe("loaded", count=2, label="vertretung")
        private = self.private_window()
        shell.keys("F9", window=private)
        self.wait_for_question(shell, CLIPBOARD_QUESTION)
        shell.keys(BLOCK_KEY, window=private)
        self.assertEqual(
            self.desktop.wait_for_probe("clipboard", count=3, label="vertretung")["text"],
            "error: NotAllowedError")

    def test_the_erp_page_reads_the_clipboard_after_erlauben(self):
        shell = self.start()
        self.desktop.wait_for_probe("loaded", label="main")
        self.own_clipboard(COPIED_TEXT)
        shell.keys("F9")
        self.wait_for_question(shell, CLIPBOARD_QUESTION)
        shell.keys(ALLOW_KEY)
        self.assertEqual(self.desktop.wait_for_probe("clipboard")["text"], COPIED_TEXT)
        self.assertIn(f"{ERP_ORIGIN} clipboard-read allow\n", self.remembered())


if __name__ == "__main__":
    unittest.main()
