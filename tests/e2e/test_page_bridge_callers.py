"""Every call is credited to the document that made it, as the engine names it: a foreign page
that keeps posting calls while the main window loads the ERP (from the menu, or because the
page itself goes there) is never admitted as the ERP page; a frame that knows the invoke key is
not heard; a listener or a pending answer of a document that was replaced reaches nothing."""

import json
import time
import unittest

from harness import (APP_TITLE, ERP_ORIGIN, START_TIMEOUT, TEST_GRANTS_SHELL, ShellTestCase,
                     needs)
from test_app_menu import menu_keys

ORIGINS = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const FOREIGN = {json.dumps(ERP_ORIGIN.replace("//localhost", "//127.0.0.1"))};
""" + r"""
const BLOCKING = '?csp=' + encodeURIComponent("connect-src 'self'");
const bridge = window.__TARMEL_INTERNALS__;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
"""

# The login page sends the main window to a foreign page whose policy blocks the protocol, so
# its calls go as posted messages. The foreign page asks for a private window at its own
# address every few milliseconds, tries the asset page, goes to the ERP origin itself while
# still posting, comes back, and keeps posting while the test picks a menu item.
FOREIGN_PAGE_KEEPS_POSTING = ORIGINS + r"""
const phishing = {url: FOREIGN + '/erp/login?phish', label: 'phish', title: 'Tarmel ERP Anmeldung'};
function keepPosting() {
  setInterval(() => {
    bridge.invoke('open_impersonation_window', phishing)
      .then(() => report({event: 'admitted', from: location.href}), () => {});
  }, 5);
}
addEventListener('load', async () => {
  const round = new URLSearchParams(location.search).get('round');
  if (location.origin === ERP && location.pathname === '/erp/login') {
    location.href = FOREIGN + '/erp/lager' + BLOCKING + '&round=1';
  } else if (location.origin === FOREIGN) {
    keepPosting();
    await settle(500);
    await report({event: 'posting', round: round});
    if (round === '1') {
      location.href = 'tarmel://localhost/';
      await settle(500);
      location.href = ERP + '/erp/artikel';
    }
  } else if (location.origin === ERP && location.pathname === '/erp/artikel') {
    await report({event: 'erp-reached'});
    location.href = FOREIGN + '/erp/lager' + BLOCKING + '&round=2';
  }
});
"""


class CallerTestCase(ShellTestCase):
    def window_titles(self):
        return sorted(line.split(None, 3)[3]
                      for line in self.desktop.x("wmctrl", "-l").splitlines())

    def assert_no_toolkit_warnings(self, shell):
        text = shell.stderr_text()
        for marker in ("-WARNING **", "-CRITICAL **"):
            self.assertNotIn(marker, text)


class ForeignPageTest(CallerTestCase):
    def test_a_foreign_page_posting_while_the_erp_loads_is_never_admitted(self):
        self.desktop.set_page_script(FOREIGN_PAGE_KEEPS_POSTING)
        shell = self.start_shell()
        self.desktop.wait_for_probe("posting", round="1", timeout=START_TIMEOUT)
        self.desktop.wait_for_probe("erp-reached", timeout=30)
        self.desktop.wait_for_probe("posting", round="2", timeout=30)
        shell.window()
        shell.keys(*menu_keys("Auswertung", 1))  # "Dashboard": the shell loads ERP + "/erp"
        self.desktop.wait_for_probe("load", path="/erp", timeout=30)
        time.sleep(2)
        self.assertEqual(self.desktop.probes("admitted"), [])
        self.assertEqual(self.window_titles(), [APP_TITLE])
        self.assert_no_toolkit_warnings(shell)


# The ERP page holds a frame of a foreign origin and one of its own origin. It learns the key
# (from the test build, standing for a parent that leaked it), registers two callbacks and
# hands key and callback ids to each frame, which posts a call with them. The top document
# posts the same call itself, which is answered: the key and the ids are good.
FRAMES_WITH_THE_KEY = ORIGINS + r"""
const answered = [];
function message(key, cmd, payload) {
  const callback = bridge.transformCallback((v) => answered.push({callback: cmd, value: v}), true);
  const error = bridge.transformCallback((v) => answered.push({error: cmd, value: v}), true);
  return JSON.stringify({cmd: cmd, callback: callback, error: error, payload: payload,
                         __TARMEL_INVOKE_KEY__: key});
}
if (window.top !== window) {
  addEventListener('message', (e) => window.ipc.postMessage(e.data));
} else if (location.pathname === '/erp/login') addEventListener('load', async () => {
  const key = await bridge.invoke('plugin:test|invoke_key');
  const frames = [];
  for (const origin of [FOREIGN, ERP]) {
    const frame = document.createElement('iframe');
    frame.src = origin + '/erp/lager';
    document.body.appendChild(frame);
    await new Promise((resolve) => frame.addEventListener('load', resolve, {once: true}));
    frames.push(frame);
  }
  const open = (label) => ({url: ERP + '/erp/login', label: label, title: label});
  for (const [index, frame] of frames.entries()) {
    frame.contentWindow.postMessage(message(key, 'plugin:test|echo', {frame: index}), '*');
    frame.contentWindow.postMessage(
        message(key, 'open_impersonation_window', open('frame-' + index)), '*');
  }
  await settle(2000);
  window.ipc.postMessage(message(key, 'plugin:test|echo', {top: true}));
  await settle(1000);
  report({event: 'frames', answered: answered});
});
"""

# A page listens to an event and starts a call that answers after 1.5 s, then goes to another
# page of the same origin. That page lays traps under the old document's listener and callback
# ids (the listeners object and the callback table are open to it) and emits the event after
# the late answer is due: whatever still went to the old document would land in a trap.
REPLACED_DOCUMENT = ORIGINS + r"""
addEventListener('load', async () => {
  const old = sessionStorage.getItem('old');
  if (location.pathname === '/erp/login' && VIA_MESSAGES && !location.search) {
    location.href = ERP + '/erp/login' + BLOCKING;
  } else if (location.pathname === '/erp/login') {
    const handler = bridge.transformCallback(() => {});
    const listener = await bridge.invoke('plugin:event|listen',
                                         {event: 'bestand', target: {kind: 'Any'}, handler: handler});
    const before = new Set(bridge.callbacks.keys());
    bridge.invoke('plugin:test|answer_after', {ms: 1500});
    const ids = [...bridge.callbacks.keys()].filter((id) => !before.has(id));
    sessionStorage.setItem('old', JSON.stringify({listener: listener, ids: ids}));
    await report({event: 'listening'});
    location.href = ERP + '/erp/lager' + location.search;
  } else if (location.pathname === '/erp/lager' && old) {
    const {listener, ids} = JSON.parse(old);
    const caught = [];
    for (const id of ids) bridge.callbacks.set(id, (value) => caught.push({answer: value}));
    const trap = bridge.transformCallback((event) => caught.push({event: event}));
    window.__internal_unstable_listeners_object_id__ = {bestand: {[listener]: {handlerId: trap}}};
    await settle(2500);
    const emitted = await bridge.invoke('plugin:event|emit', {event: 'bestand', payload: {n: 1}});
    await settle(500);
    report({event: 'replaced', emitted: emitted, caught: caught});
  }
});
"""

# An answer too large for one script is held for the web view that asked until its page
# fetches it. The main page opens the window "lager" and, once that listens, posts (with the key
# that the test build hands out) a call whose answer is held, then the event that makes "lager"
# try to fetch every channel id that this run can have handed out so far (they count from 0).
# Both go as messages of the one document, so the answer is held before "lager" hears the event.
# The main page then keeps its thread busy for a while, so the script that fetches its held
# answer waits until "lager" has tried; each side notes the time, to show that order.
HELD_ANSWER = ORIGINS + r"""
const label = bridge.metadata.currentWindow.label;
const attempt = (promise) => promise.then((ok) => ({ok: ok}), (error) => ({error: String(error)}));
const listen = (event, handle) => bridge.invoke('plugin:event|listen',
    {event: event, target: {kind: 'Any'}, handler: bridge.transformCallback(handle)});
const fetchHeld = (id) => attempt(bridge.invoke('plugin:__TARMEL_CHANNEL__|fetch', null,
                                                {headers: {'Tarmel-Channel-Id': '' + id}}));
addEventListener('load', async () => {
  if (label === 'lager') {
    await listen('abholen', async () => {
      const tried = [];
      for (let id = 0; id < 32; id++) tried.push(await fetchHeld(id));
      report({event: 'other-window-fetched', tried: tried, finished: Date.now()});
    });
    await bridge.invoke('plugin:event|emit', {event: 'bereit'});
  } else if (label === 'main' && location.pathname === '/erp/login') {
    const key = await bridge.invoke('plugin:test|invoke_key');
    let unblocked = null;
    const ids = (settled) => [bridge.transformCallback((v) => settled({ok: v}), true),
                              bridge.transformCallback((v) => settled({error: v}), true)];
    const post = (cmd, payload, [callback, error]) => window.ipc.postMessage(JSON.stringify(
        {cmd: cmd, callback: callback, error: error, payload: payload, __TARMEL_INVOKE_KEY__: key}));
    await listen('bereit', () => {
      post('plugin:test|json_of_size', {size: 10000}, ids((answer) => report({event: 'held',
          length: answer.ok ? JSON.stringify(answer.ok).length : answer, unblocked: unblocked})));
      post('plugin:event|emit', {event: 'abholen'}, ids(() => {}));
      const until = Date.now() + 6000;
      while (Date.now() < until) {}
      unblocked = Date.now();
    });
    await bridge.invoke('open_impersonation_window',
                        {url: ERP + '/erp/lager', label: 'lager', title: 'Lager'});
  }
});
"""


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class DocumentTest(CallerTestCase):
    def test_frames_that_know_the_key_are_not_heard(self):
        self.desktop.set_page_script(FRAMES_WITH_THE_KEY)
        shell = self.start_shell(TEST_GRANTS_SHELL)
        frames = self.desktop.wait_for_probe("frames", timeout=START_TIMEOUT)
        self.assertEqual(frames["answered"],
                         [{"callback": "plugin:test|echo", "value": {"top": True}}])
        self.assertEqual(self.window_titles(), [APP_TITLE])
        self.assertEqual(shell.stderr_text().count("refused a page call that a sub-frame posted"),
                         4)
        self.assert_no_toolkit_warnings(shell)

    def replaced_document_catches(self, via_messages):
        self.desktop.set_page_script(
            f"const VIA_MESSAGES = {json.dumps(via_messages)};" + REPLACED_DOCUMENT)
        shell = self.start_shell(TEST_GRANTS_SHELL)
        self.desktop.wait_for_probe("listening", timeout=START_TIMEOUT)
        replaced = self.desktop.wait_for_probe("replaced", timeout=30)
        self.assertEqual(replaced["emitted"], None)
        self.assert_no_toolkit_warnings(shell)
        return replaced["caught"]

    def test_a_held_answer_is_fetched_only_by_the_web_view_that_asked(self):
        self.desktop.set_page_script(HELD_ANSWER)
        shell = self.start_shell(TEST_GRANTS_SHELL)
        other = self.desktop.wait_for_probe("other-window-fetched", timeout=START_TIMEOUT)
        self.assertEqual(other["tried"], [{"error": "data not found"}] * 32)
        held = self.desktop.wait_for_probe("held", timeout=30)
        self.assertEqual(held["length"], 10000)
        # The other window had tried every id before the main page could fetch its answer.
        self.assertLess(other["finished"], held["unblocked"])
        self.assert_no_toolkit_warnings(shell)

    def test_a_replaced_document_gets_neither_events_nor_late_answers_over_the_protocol(self):
        self.assertEqual(self.replaced_document_catches(via_messages=False), [])

    def test_a_replaced_document_gets_neither_events_nor_late_answers_over_messages(self):
        self.assertEqual(self.replaced_document_catches(via_messages=True), [])

if __name__ == "__main__":
    unittest.main()
