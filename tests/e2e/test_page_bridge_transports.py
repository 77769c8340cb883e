"""The page bridge in the test build (tarmel-erp-test-grants), whose test capability grants
plugin commands to the development origin: payloads over the custom protocol, calls from an
https page, answers over the message transport when a page's policy blocks the protocol,
late answers after a reload, events between windows, the link-opening scope, and the
shell's own asset protocol."""

import json
import unittest

from harness import (ERP_ORIGIN, SHELL_PAGE_BACKGROUND, START_TIMEOUT, TEST_GRANTS_SHELL,
                     TLS_ORIGIN, ShellTestCase, needs)
from test_page_bridge import FALLBACK_WARNING, NOT_ALLOWED, WATCH_TRANSPORT

ORIGINS = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const TLS = {json.dumps(TLS_ORIGIN)};
const BLOCKING = ERP + '/erp/artikel?csp=' + encodeURIComponent("connect-src 'self'");
"""

# A byte buffer of `size` bytes that is not all one value, and its sum, to compare echoes.
BYTES = r"""
function bytesOf(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
  return bytes;
}
// How a byte answer arrived ("ArrayBuffer" or "Array" of numbers) and whether it is intact.
function echoedBytes(answer, expected) {
  if (!answer.ok) return answer;
  const kind = answer.ok instanceof ArrayBuffer ? 'ArrayBuffer' : answer.ok.constructor.name;
  const got = kind === 'ArrayBuffer' ? new Uint8Array(answer.ok) : answer.ok;
  if (got.length !== expected.length) return kind + ' of length ' + got.length;
  for (let i = 0; i < got.length; i++) if (got[i] !== expected[i]) return kind + ' differs at ' + i;
  return kind + ' intact';
}
const test = (command, args) => attempt(bridge.invoke('plugin:test|' + command, args));
async function jsonLengths(sizes) {
  const lengths = [];
  for (const size of sizes) {
    const answer = await test('json_of_size', {size: size});
    lengths.push(answer.ok ? JSON.stringify(answer.ok).length : answer.error);
  }
  return lengths;
}
"""

PAYLOADS = WATCH_TRANSPORT + ORIGINS + BYTES + r"""
addEventListener('load', async () => {
  if (location.origin === ERP && location.pathname === '/erp/login') {
    const big = bytesOf(10 * 1024 * 1024);
    await report({event: 'protocol',
            json: await test('echo', {text: 'Grüße', list: [1, 2.5, null]}),
            encoded: await test('echo', {map: new Map([['k', 1]]), bytes: new Uint8Array([1, 2, 255]),
                                         buffer: new Uint8Array([7]).buffer}),
            noPayload: await test('echo'),
            bytes: echoedBytes(await test('echo', big), big),
            overCap: await test('echo', bytesOf(64 * 1024 * 1024 + 1)),
            jsonLengths: await jsonLengths([8191, 8192, 10241, 300000]),
            ipcRequests: ipcRequests.length, failed: ipcRequests.filter((r) => r.failed).length,
            warnings: warnings});
    location.href = TLS + '/erp/login';
  } else if (location.protocol === 'https:') {
    report({event: 'https', origin: location.origin,
            echo: await test('echo', {a: 1}),
            open: await attempt(bridge.invoke('open_impersonation_window', {})),
            ipcRequests: ipcRequests, warnings: warnings});
  }
});
"""

BLOCKED_PROTOCOL = WATCH_TRANSPORT + ORIGINS + BYTES + r"""
const transport = () => location.search ? 'messages' : 'protocol';
// Starts a call that answers after 1.5 s and reloads before the answer. As the document goes,
// it reports how its call stands then: the reload beat the answer only if it is still pending,
// with both of its callbacks waiting.
function reloadWhileAnswering() {
  const before = new Set(bridge.callbacks.keys());
  let outcome = 'pending';
  bridge.invoke('plugin:test|answer_after', {ms: 1500})
      .then(() => { outcome = 'answered'; }, (error) => { outcome = 'failed: ' + error; });
  const ids = [...bridge.callbacks.keys()].filter((id) => !before.has(id));
  sessionStorage.setItem('pending', JSON.stringify(ids));
  addEventListener('pagehide', () => {
    navigator.sendBeacon('/__probe', JSON.stringify({
        event: 'left', transport: transport(), path: location.pathname, outcome: outcome,
        waiting: ids.filter((id) => bridge.callbacks.has(id)).length}));
  });
  setTimeout(() => location.reload(), 300);
}
addEventListener('load', async () => {
  const pending = sessionStorage.getItem('pending');
  if (pending) {
    sessionStorage.removeItem('pending');
    await settle(3000);
    const after = await test('echo', {still: 'answering'});
    await report({event: 'after-reload', transport: transport(),
            ids: JSON.parse(pending), after: after, warnings: warnings});
    if (!location.search) location.href = BLOCKING;
  } else if (location.pathname === '/erp/login') {
    reloadWhileAnswering();
  } else if (location.pathname === '/erp/artikel' && !sessionStorage.getItem('done')) {
    sessionStorage.setItem('done', '1');
    const bytes = bytesOf(1024 * 1024);
    await report({event: 'messages',
            json: await test('echo', {text: 'Grüße', list: [1, 2.5, null]}),
            bytes: echoedBytes(await test('echo', bytes), bytes),
            jsonLengths: await jsonLengths([8191, 8192, 10241, 300000]),
            ipcRequests: ipcRequests, warnings: warnings});
    reloadWhileAnswering();
  }
});
"""

EVENTS = WATCH_TRANSPORT + ORIGINS + r"""
const label = bridge.metadata.currentWindow.label;
const self = {kind: 'WebviewWindow', label: label};
const got = [];
function listen(event, handle) {
  const handler = bridge.transformCallback((e) => { got.push(e); handle && handle(e); });
  return attempt(bridge.invoke('plugin:event|listen', {event: event, target: self, handler: handler}));
}
const emit = (event, payload) => attempt(bridge.invoke('plugin:event|emit', {event: event, payload: payload}));
const emitTo = (to, event, payload) => attempt(bridge.invoke('plugin:event|emit_to',
    {target: {kind: 'WebviewWindow', label: to}, event: event, payload: payload}));

addEventListener('load', async () => {
  if (label === 'lager') {
    const id = await listen('bestand', (e) => report({event: 'lager-got', got: e}));
    report({event: 'lager-listening', id: id});
    await emit('bereit', null);
    return;
  }
  if (location.pathname !== '/erp/login') return;
  const badName = await listen('kein gültiger Name');
  const fileUrl = await attempt(bridge.invoke('plugin:opener|open_url', {url: 'file:///etc/hosts'}));
  const listening = await listen('bestand');
  await listen('bereit', async () => {
    await emit('bestand', {n: 1});
    await emitTo('lager', 'bestand', {n: 2});
    await emitTo('main', 'bestand', {n: 3});
    await settle(500);
    const unlisten = await attempt(bridge.invoke('plugin:event|unlisten',
                                                 {event: 'bestand', eventId: listening.ok}));
    window.__TARMEL_EVENT_PLUGIN_INTERNALS__.unregisterListener('bestand', listening.ok);
    await emit('bestand', {n: 4});
    // The last delivery: whatever "lager" reports after it came late.
    await emitTo('lager', 'bestand', {n: 'ende'});
    await settle(500);
    report({event: 'main-events', badName: badName, fileUrl: fileUrl, listening: listening,
            unlisten: unlisten, got: got.filter((e) => e.event === 'bestand'),
            warnings: warnings});
  });
  await attempt(bridge.invoke('open_impersonation_window',
                              {url: ERP + '/erp/lager', label: 'lager', title: 'Lager'}));
});
"""

ASSET_PAGES = r"""
const bridge = window.__TARMEL_INTERNALS__;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Where a frame ended up: "about:blank" when its navigation was refused, else the frame holds
// a document of another origin, which the page cannot read.
function frameShows(frame) {
  try { return frame.contentWindow.location.href; } catch (e) { return 'another document'; }
}
if (location.pathname === '/erp/login') addEventListener('load', async () => {
  await bridge.invoke('open_impersonation_window',
                      {url: 'tarmel://localhost/', label: 'splash', title: 'Splash'});
  const frames = {};
  for (const url of ['tarmel://localhost/', 'ipc://localhost/x']) {
    const frame = document.createElement('iframe');
    frame.src = url;
    document.body.appendChild(frame);
    await settle(1000);
    frames[url] = frameShows(frame);
  }
  // A remote page may not take its own window there either; had it left, it would not report.
  for (const url of ['tarmel://localhost/erp/login', 'ipc://localhost/x']) {
    location.href = url;
    await settle(1000);
  }
  await report({event: 'refused', frames: frames, href: location.href});
  await bridge.invoke('plugin:test|show_asset_page');
});
"""

EVENT_NAME_ERROR = ("invalid args `event` for command `listen`: Event name must include only "
                    "alphanumeric characters, `-`, `/`, `:` and `_`.")


@needs(TEST_GRANTS_SHELL and TLS_ORIGIN,
       "TARMEL_TEST_GRANTS_SHELL or TARMEL_TEST_TLS_PORT (the test build, its https side) is not set")
class PageBridgeTransportsTest(ShellTestCase):
    def start(self, page_script):
        self.desktop.set_page_script(page_script)
        return self.start_shell(TEST_GRANTS_SHELL)

    def test_payloads_over_the_protocol_and_calls_from_an_https_page(self):
        self.start(PAYLOADS)
        protocol = self.desktop.wait_for_probe("protocol", timeout=60)
        self.assertEqual(protocol["json"], {"ok": {"text": "Grüße", "list": [1, 2.5, None]}})
        self.assertEqual(protocol["encoded"],
                         {"ok": {"map": {"k": 1}, "bytes": [1, 2, 255], "buffer": [7]}})
        self.assertEqual(protocol["noPayload"], {"ok": {}})
        self.assertEqual(protocol["bytes"], "ArrayBuffer intact")
        # A body over the cap is not read on, and its call is refused with the reason.
        self.assertEqual(protocol["overCap"],
                         {"error": "the request body is larger than 67108864 bytes"})
        self.assertEqual(protocol["jsonLengths"], [8191, 8192, 10241, 300000])
        self.assertEqual((protocol["ipcRequests"], protocol["failed"], protocol["warnings"]),
                         (9, 0, []))

        https = self.desktop.wait_for_probe("https")
        self.assertEqual(https["origin"], TLS_ORIGIN)
        # The https origin has no grant: the refusals come back over the protocol.
        self.assertEqual(https["echo"], {"error": NOT_ALLOWED.format("plugin:test|echo")})
        self.assertEqual(https["open"], {"error": NOT_ALLOWED.format("open_impersonation_window")})
        self.assertEqual([(r["status"], r["answer"]) for r in https["ipcRequests"]],
                         [(200, "error"), (200, "error")])
        self.assertEqual(https["warnings"], [])

    def test_blocked_protocol_answers_arrive_as_messages_and_late_answers_after_a_reload(self):
        self.start(BLOCKED_PROTOCOL)
        # A reload while a call over the protocol is answering: the engine cancels the old
        # document's request, and the late answer to it must leave the shell working. The
        # old document may still send the call again as a message (its request failed)
        # before it goes; the shell drops that answer, as it belongs to a replaced document.
        # The old document went while its call was pending, so an answer that reached the new
        # one would show as its warning about a missing callback.
        left = self.desktop.wait_for_probe("left", transport="protocol", timeout=START_TIMEOUT)
        self.assertEqual((left["outcome"], left["waiting"]), ("pending", 2), left)
        protocol = self.desktop.wait_for_probe("after-reload", transport="protocol", timeout=30)
        self.assertEqual(protocol["after"], {"ok": {"still": "answering"}})
        self.assertEqual(protocol["warnings"], [])

        messages = self.desktop.wait_for_probe("messages", timeout=60)
        self.assertEqual(messages["json"], {"ok": {"text": "Grüße", "list": [1, 2.5, None]}})
        # Without the channel, bytes come back as an array of numbers in the answer script.
        self.assertEqual(messages["bytes"], "Array intact")
        self.assertEqual(messages["jsonLengths"], [8191, 8192, 10241, 300000])
        self.assertEqual(len(messages["ipcRequests"]), 1)
        self.assertIn("failed", messages["ipcRequests"][0])
        self.assertEqual(len(messages["warnings"]), 1)
        self.assertIn(FALLBACK_WARNING, messages["warnings"][0])

        # A reload while a call over messages is answering: the late answer belongs to the
        # replaced document and never reaches the new one, which has no warning but the
        # switch to messages that its own later call makes.
        left = self.desktop.wait_for_probe("left", transport="messages", timeout=30)
        self.assertEqual((left["outcome"], left["waiting"]), ("pending", 2), left)
        late = self.desktop.wait_for_probe("after-reload", transport="messages", timeout=30)
        self.assertEqual(len(late["warnings"]), 1, late["warnings"])
        self.assertIn(FALLBACK_WARNING, late["warnings"][0])
        self.assertEqual(late["after"], {"ok": {"still": "answering"}})

    def test_events_between_windows_and_the_link_opening_scope(self):
        self.start(EVENTS)
        lager = self.desktop.wait_for_probe("lager-listening")
        main = self.desktop.wait_for_probe("main-events", timeout=30)
        self.assertEqual(main["badName"], {"error": EVENT_NAME_ERROR})
        self.assertEqual(main["fileUrl"], {"error": "Not allowed to open url file:///etc/hosts"})
        self.assertEqual(main["unlisten"], {"ok": None})
        listener = main["listening"]["ok"]
        self.assertEqual(main["got"], [
            {"event": "bestand", "payload": {"n": 1}, "id": listener},
            {"event": "bestand", "payload": {"n": 3}, "id": listener},
        ])
        lager_id = lager["id"]["ok"]
        # Each delivery is reported on its own, so the reports may reach the log out of order;
        # the marker is delivered last, and the whole list is read after a quiet period.
        self.desktop.wait_for_probe("lager-got", got={"event": "bestand", "payload": {"n": "ende"},
                                                      "id": lager_id})
        lager_got = [p["got"] for p in self.desktop.wait_for_exactly("lager-got", 4)]
        self.assertCountEqual(lager_got, [
            {"event": "bestand", "payload": {"n": n}, "id": lager_id} for n in (1, 2, 4, "ende")
        ])
        self.assertEqual(main["warnings"], [])

    def test_asset_protocol_serves_the_splash_page_as_local_content(self):
        self.start(ASSET_PAGES)
        # A remote page can neither load the shell's own schemes into a frame nor navigate
        # there; the shell's own loads of the asset page (the new window, then the main
        # window) work.
        refused = self.desktop.wait_for_probe("refused", timeout=30)
        self.assertEqual(refused["frames"], {"tarmel://localhost/": "about:blank",
                                             "ipc://localhost/x": "about:blank"})
        self.assertEqual(refused["href"], ERP_ORIGIN + "/erp/login")
        main = self.desktop.wait_for_probe("asset-page", label="main")
        splash = self.desktop.wait_for_probe("asset-page", label="splash")
        for page, path in ((main, "/erp/login"), (splash, "/")):
            with self.subTest(page["label"]):
                self.assertEqual(page["path"], path)
                self.assertEqual((page["status"], page["contentType"], page["servedType"]),
                                 (200, "text/html", "text/html"))
                self.assertIsNone(page["policy"])
                self.assertEqual(page["title"], "Tarmel ERP")
                self.assertIn("Verbinde mit Tarmel ERP…", page["text"])
                # Its style sheet reached it, under either path.
                self.assertEqual(page["bodyBackground"], SHELL_PAGE_BACKGROUND)
                self.assertEqual(page["warnings"], [])
        # Local content: admitted in the main window, where the local grants apply, and
        # refused in any other window.
        self.assertEqual(main.get("windowTitle"), "Tarmel ERP", main)
        self.assertEqual(splash.get("windowTitleError"),
                         NOT_ALLOWED.format("plugin:window|title"), splash)


if __name__ == "__main__":
    unittest.main()
