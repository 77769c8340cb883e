"""The ERP page opens private impersonation windows through the page bridge: the argument,
address and label refusals, a second login beside the first that neither window can see,
replacing a window under the same label, and the application menu in the private window."""

import contextlib
import glob
import os
import sqlite3
import unittest

from harness import APP_TITLE, ERP_ORIGIN, START_TIMEOUT, ShellTestCase, wait_until
from test_app_menu import DASHBOARD

# Every page carries this script; what it does depends on its window (from the bridge's
# metadata) and its path, so one run walks through all steps.
PAGE_SCRIPT = r"""
const bridge = window.__TARMEL_INTERNALS__;
const label = bridge.metadata.currentWindow.label;
const here = location.origin;
const outcome = (promise) => promise.then((ok) => ({ok: ok}), (error) => ({error: String(error)}));
const open = (args) => outcome(bridge.invoke('open_impersonation_window', args));
const signIn = (user) => fetch('/erp/login', {method: 'POST', body: new URLSearchParams({benutzer: user})});
const user = () => (document.getElementById('benutzer') || {}).textContent || null;

const steps = {
  'main /erp/login': async () => {
    await signIn('apotheke');
    report({event: 'refusals',
            missingTitle: await open({url: here + '/erp/login', label: 'vertretung'}),
            nothing: await open({}),
            relative: await open({url: '/erp/login', label: 'vertretung', title: 'V'}),
            blank: await open({url: here + '/erp/login', label: 'ver tretung', title: 'V'}),
            dot: await open({url: here + '/erp/login', label: 'ver.tretung', title: 'V'}),
            windowTitle: await outcome(bridge.invoke('plugin:window|title'))});
  },
  'main /erp': async () => {
    document.cookie = 'fenster=haupt; path=/';
    report({event: 'opened', label: label, user: user(),
            result: await open({url: here + '/erp/login', label: 'vertretung', title: 'Vertretung A'})});
  },
  'vertretung /erp/login': async () => {
    await report({event: 'private-first', label: label, cookie: document.cookie, user: user()});
    document.cookie = 'fenster=vertretung; path=/';
    await signIn('s.klein');
    location.href = '/erp/benutzer';
  },
  'vertretung /erp/benutzer': async () => {
    report({event: 'private-signed-in', label: label, cookie: document.cookie, user: user()});
  },
  'main /erp/patienten': async () => {
    report({event: 'main-again', label: label, cookie: document.cookie, user: user(),
            result: await open({url: here + '/erp/rezepte', label: 'vertretung', title: 'Vertretung B'})});
  },
  'vertretung /erp/rezepte': async () => {
    report({event: 'replacement', label: label, cookie: document.cookie, user: user()});
  },
};
addEventListener('load', () => {
  const step = steps[label + ' ' + location.pathname];
  if (step) step();
});
"""

# The main window's login page opens the private window 40 times at once under one label, as
# an impatient person on the button would, then once under another label; it reports every
# answer and the order in which the calls for the first label were answered.
BURST_CALLS = 40
BURST_SCRIPT = r"""
const bridge = window.__TARMEL_INTERNALS__;
const label = bridge.metadata.currentWindow.label;
if (label === 'main' && location.pathname === '/erp/login') {
  addEventListener('load', async () => {
    const answered = [];
    const open = (args, n) => bridge.invoke('open_impersonation_window', args).then(
        (ok) => { answered.push(n); return {ok: ok}; }, (error) => ({error: String(error)}));
    const calls = [];
    for (let n = 1; n <= %d; n++)
      calls.push(open({url: location.origin + '/erp/rezepte?aufruf=' + n, label: 'vertretung',
                       title: 'Vertretung ' + n}, n));
    calls.push(open({url: location.origin + '/erp/artikel', label: 'aushilfe', title: 'Aushilfe'},
                    0));
    report({event: 'burst', results: await Promise.all(calls), answered: answered});
  });
}
""" % BURST_CALLS

# The main window signs in and opens two private windows under different labels; each of them
# signs in as someone else and reports the cookies that its next page request carries.
TWO_PRIVATE_LOGINS = r"""
const bridge = window.__TARMEL_INTERNALS__;
const label = bridge.metadata.currentWindow.label;
const signIn = (user) => fetch('/erp/login', {method: 'POST', body: new URLSearchParams({benutzer: user})});
const user = () => (document.getElementById('benutzer') || {}).textContent || null;
const PRIVATE_USERS = {'vertretung-a': 'a.keller', 'vertretung-b': 'b.wolf'};
const steps = {
  'main /erp/login': async () => {
    await signIn('apotheke');
    location.href = '/erp';
  },
  'main /erp': async () => {
    await report({event: 'main-signed-in', user: user()});
    for (const name of Object.keys(PRIVATE_USERS))
      await bridge.invoke('open_impersonation_window',
                          {url: location.origin + '/erp/login', label: name, title: name});
  },
  'private /erp/login': async () => {
    await signIn(PRIVATE_USERS[label]);
    location.href = '/erp/benutzer';
  },
  'private /erp/benutzer': () => report({event: 'private-signed-in', label: label, user: user()}),
};
addEventListener('load', () => {
  const step = steps[(label in PRIVATE_USERS ? 'private' : label) + ' ' + location.pathname];
  if (step) step();
});
"""

ARGS_ERROR = ("invalid args `{0}` for command `open_impersonation_window`: "
              "command open_impersonation_window missing required key {0}")
LABEL_ERROR = ("runtime error: Window labels must only include alphanumeric characters, "
               "`-`, `/`, `:` and `_`.")

# Menu items, picked from the keyboard (Shell.choose).
PATIENTEN = ("Adressen", "Patienten & Kunden")


def session_of(cookies):
    for part in cookies.split(";"):
        name, _, value = part.strip().partition("=")
        if name == "tarmel_sitzung":
            return value
    return None


class ImpersonationWindowTest(ShellTestCase):
    def window_titles(self):
        lines = self.desktop.x("wmctrl", "-l").splitlines()
        return sorted(line.split(None, 3)[3] for line in lines if len(line.split(None, 3)) == 4)

    def test_private_window_beside_the_main_window(self):
        self.desktop.set_page_script(PAGE_SCRIPT)
        shell = self.start_on_login_page(accessible=True)

        refusals = self.desktop.wait_for_probe("refusals")
        self.assertEqual(refusals["missingTitle"], {"error": ARGS_ERROR.format("title")})
        self.assertEqual(refusals["nothing"], {"error": ARGS_ERROR.format("url")})
        self.assertEqual(refusals["relative"], {"error": "relative URL without a base"})
        self.assertEqual(refusals["blank"], {"error": LABEL_ERROR})
        self.assertEqual(refusals["dot"], {"error": LABEL_ERROR})
        self.assertEqual(refusals["windowTitle"],
                         {"error": "Command plugin:window|title not allowed by ACL"})
        self.assertEqual(self.window_titles(), [APP_TITLE], "a refused call opened a window")

        # The main window, signed in, opens the private window, which starts signed out.
        shell.choose(*DASHBOARD)
        opened = self.desktop.wait_for_probe("opened")
        self.assertEqual((opened["user"], opened["result"]), ("apotheke", {"ok": None}))
        first = self.desktop.wait_for_probe("private-first")
        self.assertEqual((first["label"], first["cookie"], first["request_cookies"], first["user"]),
                         ("vertretung", "", "", None))
        wait_until(lambda: self.window_titles() == sorted([APP_TITLE, "Vertretung A"]), 10,
                   "the private window's title")

        # The private window signs in as someone else.
        private = self.desktop.wait_for_probe("private-signed-in")
        self.assertEqual((private["cookie"], private["user"]), ("fenster=vertretung", "s.klein"))
        private_session = session_of(private["request_cookies"])
        self.assertIsNotNone(private_session)
        self.save_screenshot()

        # The application menu of the private window acts on the main window, which still
        # has its own login and cookie; it replaces the private window.
        private_window = self.desktop.x("xdotool", "search", "--name", "^Vertretung A$")
        self.desktop.x("xdotool", "windowactivate", "--sync", private_window)
        shell.choose(*PATIENTEN, window=private_window)
        main = self.desktop.wait_for_probe("main-again")
        self.assertEqual((main["label"], main["cookie"], main["user"]),
                         ("main", "fenster=haupt", "apotheke"))
        main_session = session_of(main["request_cookies"])
        self.assertIsNotNone(main_session)
        self.assertNotEqual(main_session, private_session)
        self.assertEqual(main["result"], {"ok": None})

        # The replacement is a new private window under the same label, signed out again.
        replacement = self.desktop.wait_for_probe("replacement")
        self.assertEqual((replacement["label"], replacement["request_cookies"], replacement["user"]),
                         ("vertretung", "", None))
        wait_until(lambda: self.window_titles() == sorted([APP_TITLE, "Vertretung B"]), 10,
                   "only the main window and the replacement")

    def test_a_burst_under_one_label_leaves_the_window_of_the_last_call(self):
        self.desktop.set_page_script(BURST_SCRIPT)
        shell = self.start_on_login_page()
        burst = self.desktop.wait_for_probe("burst", timeout=180)
        self.assertEqual(burst["results"], [{"ok": None}] * (BURST_CALLS + 1))
        # The other label does not wait for the first one's queue; the first label's calls
        # are answered in the order they were made.
        self.assertEqual([n for n in burst["answered"] if n], list(range(1, BURST_CALLS + 1)))
        wait_until(lambda: self.window_titles() ==
                   sorted([APP_TITLE, "Aushilfe", f"Vertretung {BURST_CALLS}"]), 30,
                   "the main window, the other label's window and the last call's window only")
        self.desktop.wait_for_probe("load", path="/erp/rezepte", timeout=60)
        self.assertIsNone(shell.process.poll(), "the shell ended")

    def test_private_logins_stay_apart_and_never_reach_the_disk(self):
        self.desktop.set_page_script(TWO_PRIVATE_LOGINS)
        shell = self.start_on_login_page()
        main = self.desktop.wait_for_probe("main-signed-in")
        main_session = session_of(main["request_cookies"])
        self.assertIsNotNone(main_session)

        # Each private window carries its own session only: neither the main window's nor the
        # other private window's.
        private_sessions = {}
        for label, user in (("vertretung-a", "a.keller"), ("vertretung-b", "b.wolf")):
            with self.subTest(label):
                private = self.desktop.wait_for_probe("private-signed-in", label=label, timeout=30)
                self.assertEqual(private["user"], user)
                cookies = private["request_cookies"]
                self.assertEqual(cookies.count("tarmel_sitzung="), 1, cookies)
                private_sessions[label] = session_of(cookies)
        self.assertEqual(len({main_session, *private_sessions.values()}), 3, private_sessions)

        for title in ("vertretung-a", "vertretung-b", APP_TITLE):
            self.desktop.x("wmctrl", "-c", title)
        self.assertEqual(shell.wait(), 0)
        self.assert_profile_holds_only(main_session, private_sessions.values())

        # After a restart the main window is signed in as before; the profile still holds
        # nothing of the private logins.
        self.desktop.set_page_script("")
        first_run_loads = len(self.desktop.probes("load"))
        self.start_shell()
        self.desktop.wait_for_exactly("load", first_run_loads + 1, timeout=START_TIMEOUT)
        second_start = [r for r in self.desktop.page_requests() if r["path"] == "/erp/login"][-1]
        self.assertEqual(session_of(second_start["cookies"]), main_session)
        self.assert_profile_holds_only(main_session, private_sessions.values())

    def assert_profile_holds_only(self, main_session, private_sessions):
        """The profile's one cookie database holds the main window's session cookie, and no
        file that the shell or its engine wrote anywhere holds a private window's session."""
        databases = glob.glob(os.path.join(self.desktop.data_home, "**", "cookies.sqlite"),
                              recursive=True)
        self.assertEqual(len(databases), 1, databases)
        with contextlib.closing(sqlite3.connect(f"file:{databases[0]}?mode=ro", uri=True)) as db:
            sessions = db.execute(
                "SELECT value FROM moz_cookies WHERE name = 'tarmel_sitzung'").fetchall()
        self.assertEqual(sessions, [(main_session,)])
        user_folders = [os.path.join(self.desktop.dir, name)
                        for name in ("data", "cache", "config", "home")]
        for folder in user_folders:
            for root, _, files in os.walk(folder):
                for name in files:
                    path = os.path.join(root, name)
                    if not os.path.isfile(path):
                        continue
                    with open(path, "rb") as written:
                        content = written.read()
                    for session in private_sessions:
                        self.assertNotIn(session.encode(), content, path)

    def save_screenshot(self):
        """With TARMEL_E2E_SCREENSHOT set, places the two windows side by side and saves
        the screen there (for looking at, not for asserting)."""
        path = os.environ.get("TARMEL_E2E_SCREENSHOT")
        if not path:
            return
        main = self.desktop.x("xdotool", "search", "--name", f"^{APP_TITLE}$").split()[-1]
        private = self.desktop.x("xdotool", "search", "--name", "^Vertretung A$").split()[-1]
        self.desktop.x("xdotool", "windowmove", main, "0", "0")
        self.desktop.x("xdotool", "windowmove", private, "860", "260")
        self.desktop.x("xdotool", "windowactivate", "--sync", private)
        wait_until(lambda: self.desktop.x("xdotool", "getactivewindow", check=False) == private,
                   10, "the private window in front")
        self.desktop.screenshot(path)


if __name__ == "__main__":
    unittest.main()
