"""Every call is credited to the document that made it, as the engine names it: a foreign page
that keeps posting calls while the main window loads the ERP (from the menu, or because the
page itself goes there) is never admitted as the ERP page; a frame that knows the invoke key is
not heard; a listener or a pending answer of a document that was replaced reaches nothing."""

import json
import unittest
import urllib.parse

from harness import (APP_TITLE, ERP_ORIGIN, START_TIMEOUT, TEST_GRANTS_SHELL, ShellTestCase,
                     needs, wait_until)
from test_app_menu import DASHBOARD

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
# still posting, comes back, and keeps posting while the test picks a menu item. The ERP pages
# between make the same call, under labels and titles of their own, and note that it was
# admitted: the first under the same policy (as a posted message) before it goes back to the
# foreign page, the second on the page that the menu item loads. Calls of one web view are
# handled in order, so by the second every call that the foreign page got out has been decided.
CONTROL_TITLES = ["Kontrolle 1", "Kontrolle 2"]
FOREIGN_PAGE_KEEPS_POSTING = ORIGINS + r"""
const phishing = {url: FOREIGN + '/erp/login?phish', label: 'phish', title: 'Tarmel ERP Anmeldung'};
const control = (n) => bridge.invoke('open_impersonation_window',
                                     {url: ERP + '/erp/lager', label: 'kontrolle-' + n,
                                      title: 'Kontrolle ' + n})
  .then(() => report({event: 'admitted', from: location.href}),
        (error) => report({event: 'control-refused', error: String(error)}));
function keepPosting() {
  setInterval(() => {
    bridge.invoke('open_impersonation_window', phishing)
      .then(() => report({event: 'admitted', from: location.href}), () => {});
  }, 5);
}
addEventListener('load', async () => {
  const round = new URLSearchParams(location.search).get('round');
  if (bridge.metadata.currentWindow.label !== 'main') return;
  if (location.origin === ERP && location.pathname === '/erp/login') {
    location.href = FOREIGN + '/erp/lager' + BLOCKING + '&round=1';
  } else if (location.origin === FOREIGN) {
    keepPosting();
    await settle(500);
    await report({event: 'posting', round: round});
    if (round === '1') {
      location.href = 'tarmel://localhost/';
      await settle(500);
      location.href = ERP + '/erp/artikel' + BLOCKING;
    }
  } else if (location.origin === ERP && location.pathname === '/erp/artikel') {
    await control(1);
    await report({event: 'erp-reached'});
    location.href = FOREIGN + '/erp/lager' + BLOCKING + '&round=2';
  } else if (location.origin === ERP && location.pathname === '/erp') {
    control(2);
  }
});
"""


# The query by which the development server serves a page under a policy that blocks the
# protocol (as BLOCKING in the page scripts).
BLOCKING = "?csp=" + urllib.parse.quote("connect-src 'self'", safe="")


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
        shell = self.start_shell(accessible=True)
        self.desktop.wait_for_probe("posting", round="1", timeout=START_TIMEOUT)
        self.desktop.wait_for_probe("erp-reached", timeout=30)
        self.desktop.wait_for_probe("posting", round="2", timeout=30)
        # The first control's window took the focus: the main window gets it back for the menu.
        window = shell.window()
        self.desktop.x("xdotool", "windowactivate", window)
        shell.choose(*DASHBOARD)  # the shell loads ERP + "/erp"
        # The ERP pages' own calls are admitted, and their windows are there: the foreign
        # page's calls reached the bridge as well, and were refused.
        self.desktop.wait_for_probe("admitted", count=2, timeout=30)
        self.assertEqual(self.desktop.probes("control-refused"), [])
        self.assertEqual([p["from"] for p in self.desktop.probes("admitted")],
                         [ERP_ORIGIN + "/erp/artikel" + BLOCKING, ERP_ORIGIN + "/erp"])
        expected = sorted([APP_TITLE, *CONTROL_TITLES])
        try:
            wait_until(lambda: self.window_titles() == expected, 20, f"the windows {expected}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; there are {self.window_titles()}") from None
        self.assert_no_toolkit_warnings(shell)


# The ERP page holds a frame of a foreign origin and one of its own origin. It learns the key
# (from the test build, standing for a parent that leaked it), registers two callbacks and
# hands key and callback ids to each frame, which posts a call with them and says so. Once all
# four are posted, the top document posts the same call itself, which is answered: the key and
# the ids are good.
FRAMES_WITH_THE_KEY = ORIGINS + r"""
const answered = [];
function message(key, cmd, payload, settled = () => {}) {
  const callback = bridge.transformCallback(
      (v) => { answered.push({callback: cmd, value: v}); settled(); }, true);
  const error = bridge.transformCallback(
      (v) => { answered.push({error: cmd, value: v}); settled(); }, true);
  return JSON.stringify({cmd: cmd, callback: callback, error: error, payload: payload,
                         __TARMEL_INVOKE_KEY__: key});
}
if (window.top !== window) {
  addEventListener('message', (e) => {
    window.ipc.postMessage(e.data);
    e.source.postMessage('posted', '*');
  });
} else if (location.pathname === '/erp/login') addEventListener('load', async () => {
  let posted = 0;
  let all_posted;
  const four_posted = new Promise((resolve) => { all_posted = resolve; });
  addEventListener('message', (e) => { if (e.data === 'posted' && ++posted === 4) all_posted(); });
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
  await four_posted;
  await new Promise((resolve) => window.ipc.postMessage(
      message(key, 'plugin:test|echo', {top: true}, resolve)));
  report({event: 'frames', answered: answered});
});
"""

# A page listens to an event and starts a call that answers after 1.5 s; a quick call after it
# shows that the bridge has it (calls of a document are read in order). Then it goes to another
# page of the same origin. That page lays traps under the old document's listener and callback
# ids (the listeners object and the callback table are open to it), listens to the event itself
# and starts the same slow call: its own answer comes after the old one was due. Then it emits
# the event and waits until its own listener has it. Whatever still went to the old document
# would land in a trap; the new document's own listener and answer show that event and answer
# were sent.
REPLACED_DOCUMENT = ORIGINS + r"""
const listen = (handle) => bridge.invoke('plugin:event|listen',
    {event: 'bestand', target: {kind: 'Any'}, handler: bridge.transformCallback(handle)});
addEventListener('load', async () => {
  const old = sessionStorage.getItem('old');
  if (location.pathname === '/erp/login' && VIA_MESSAGES && !location.search) {
    location.href = ERP + '/erp/login' + BLOCKING;
  } else if (location.pathname === '/erp/login') {
    const listener = await listen(() => {});
    const before = new Set(bridge.callbacks.keys());
    bridge.invoke('plugin:test|answer_after', {ms: 1500});
    const ids = [...bridge.callbacks.keys()].filter((id) => !before.has(id));
    await bridge.invoke('plugin:test|echo', {before_leaving: true});
    sessionStorage.setItem('old', JSON.stringify({listener: listener, ids: ids}));
    await report({event: 'listening', ids: ids.length});
    location.href = ERP + '/erp/lager' + location.search;
  } else if (location.pathname === '/erp/lager' && old) {
    const {listener, ids} = JSON.parse(old);
    const caught = [];
    const own = [];
    for (const id of ids) bridge.callbacks.set(id, (value) => caught.push({answer: value}));
    const trap = bridge.transformCallback((event) => caught.push({event: event}));
    window.__internal_unstable_listeners_object_id__ = {bestand: {[listener]: {handlerId: trap}}};
    let heard;
    const event_heard = new Promise((resolve) => { heard = resolve; });
    await listen((event) => { own.push({event: event.payload}); heard(); });
    own.push({answer: await bridge.invoke('plugin:test|answer_after', {ms: 1500})});
    const emitted = await bridge.invoke('plugin:event|emit', {event: 'bestand', payload: {n: 1}});
    await event_heard;
    await bridge.invoke('plugin:test|echo', {after_the_event: true});
    report({event: 'replaced', emitted: emitted, caught: caught, own: own});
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
        # Each frame's two calls reached the bridge and were refused.
        def refusals():
            return shell.stderr_text().count("refused a page call that a sub-frame posted")
        wait_until(lambda: refusals() >= 4, 10, "the bridge's four refusals")
        self.assertEqual(refusals(), 4)
        self.assert_no_toolkit_warnings(shell)

    def replaced_document_catches(self, via_messages):
        self.desktop.set_page_script(
            f"const VIA_MESSAGES = {json.dumps(via_messages)};" + REPLACED_DOCUMENT)
        shell = self.start_shell(TEST_GRANTS_SHELL)
        listening = self.desktop.wait_for_probe("listening", timeout=START_TIMEOUT)
        # The slow call's answer and error callbacks.
        self.assertEqual(listening["ids"], 2)
        replaced = self.desktop.wait_for_probe("replaced", timeout=30)
        self.assertEqual(replaced["emitted"], None)
        # The new document got its own answer and the event: both were sent.
        self.assertEqual(replaced["own"], [{"answer": "late"}, {"event": {"n": 1}}])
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
