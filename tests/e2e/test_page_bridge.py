"""The page bridge as the ERP page meets it in the product shell: the bridge object that the
page cannot change, calls over the custom protocol, the permission refusals, link clicks
and the developer-tools key, a page of another origin, and a page whose content security
policy blocks the protocol."""

import json
import unittest

from harness import APP_TITLE, ERP_ORIGIN, START_TIMEOUT, ShellTestCase, wait_until

# Collects console warnings and the page's requests to the "ipc" protocol (with the status
# and the bridge's response header), from the start of every page on. `attempt(call)` turns
# a call's promise into {ok} or {error}.
WATCH_TRANSPORT = r"""
const bridge = window.__TARMEL_INTERNALS__;
const warnings = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  warnings.push(args.map(String).join(' '));
  return consoleWarn.apply(console, args);
};
// The transport takes `fetch` before any page script runs, so the page cannot watch its
// requests to the "ipc" protocol by replacing it: it watches the answers that the transport
// decodes through Response, and the requests that the content security policy blocks.
const ipcRequests = [];
for (const decode of ['json', 'text', 'arrayBuffer']) {
  const original = Response.prototype[decode];
  Response.prototype[decode] = function () {
    if (this.url.startsWith('ipc:')) {
      ipcRequests.push({url: this.url, status: this.status, answer: this.headers.get('Tarmel-Response')});
    }
    return original.apply(this, arguments);
  };
}
document.addEventListener('securitypolicyviolation', (e) => {
  if (e.blockedURI.startsWith('ipc:')) ipcRequests.push({url: e.blockedURI, failed: e.violatedDirective});
});
const attempt = (promise) => promise.then((ok) => ({ok: ok}), (error) => ({error: String(error)}));
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
"""

# Tries to replace, delete and redefine each global and member that the injected scripts
# define, and reports whether it survived and how it is defined.
GUARDED_NAMES = r"""
const GUARDED = [
  ['window', window, '__TARMEL_INTERNALS__'], ['window', window, 'isTarmel'],
  ['window', window, 'ipc'], ['window', window, '__internal_unstable_listeners_function_id__'],
  ['window', window, '__TARMEL_EVENT_PLUGIN_INTERNALS__'],
  ['ipc', window.ipc, 'postMessage'], ['plugins', bridge.plugins, 'path'],
  ...['invoke', 'transformCallback', 'unregisterCallback', 'runCallback', 'postMessage', 'ipc',
      'metadata', 'convertFileSrc', 'callbacks', '__TARMEL_PATTERN__'].map((n) => ['bridge', bridge, n]),
];
function tamper() {
  const found = {};
  for (const [owner, object, name] of GUARDED) {
    const before = object[name];
    const d = Object.getOwnPropertyDescriptor(object, name) || {};
    try { object[name] = 'replaced'; } catch (e) {}
    try { delete object[name]; } catch (e) {}
    try { Object.defineProperty(object, name, {value: 'redefined'}); } catch (e) {}
    found[owner + '.' + name] = {kept: before !== undefined && object[name] === before,
                                 writable: !!d.writable, configurable: !!d.configurable,
                                 enumerable: !!d.enumerable};
  }
  return found;
}
"""

ALL_CHECKS = WATCH_TRANSPORT + GUARDED_NAMES + r"""
if (location.pathname === '/erp/login') addEventListener('load', async () => {
  const guarded = tamper();
  report({event: 'bridge', guarded: guarded,
          metadata: bridge.metadata, isTarmel: window.isTarmel,
          noArguments: await attempt(bridge.invoke('open_impersonation_window')),
          windowTitle: await attempt(bridge.invoke('plugin:window|title')),
          ipcRequests: ipcRequests, warnings: warnings});
});
"""

# The link leads to this test's development server under another origin, so a request for it
# shows in the server's log if the click were followed.
EXTERN_LINK = ERP_ORIGIN.replace("//localhost", "//127.0.0.1") + "/extern"
CLICKS = WATCH_TRANSPORT + f"""
const LINK = {json.dumps(EXTERN_LINK)};
""" + r"""
addEventListener('load', () => {
  const link = document.createElement('a');
  link.href = LINK;
  link.textContent = 'extern';
  link.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:9999';
  document.body.appendChild(link);
  report({event: 'ready'});
});
addEventListener('click', (e) => report({event: 'click', prevented: e.defaultPrevented, ctrl: e.ctrlKey}));
addEventListener('keydown', (e) => {
  if (e.code === 'KeyI') report({event: 'key', ctrl: e.ctrlKey, shift: e.shiftKey});
});
addEventListener('unhandledrejection', (e) => report({event: 'rejection', reason: String(e.reason)}));
"""

# The login page sends the main window to the same server under another origin; that page
# asks for a window and a plugin command over the protocol, then does the same on a page of its
# origin whose policy allows connections to itself only, so that its calls go as messages. Then
# it goes on to an ERP page with that policy.
OTHER_ORIGIN_AND_POLICY = WATCH_TRANSPORT + f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const FOREIGN = {json.dumps(ERP_ORIGIN.replace("//localhost", "//127.0.0.1"))};
""" + r"""const valid = {url: ERP + '/erp/login', label: 'vertretung', title: 'Vertretung'};
const BLOCKING = '?csp=' + encodeURIComponent("connect-src 'self'");
addEventListener('load', async () => {
  if (location.origin === ERP && location.pathname === '/erp/login') {
    location.href = FOREIGN + '/erp/lager';
  } else if (location.origin === FOREIGN) {
    await report({event: 'foreign', transport: location.search ? 'messages' : 'protocol',
                  open: await attempt(bridge.invoke('open_impersonation_window', valid)),
                  windowTitle: await attempt(bridge.invoke('plugin:window|title')),
                  ipcRequests: ipcRequests, warnings: warnings});
    await settle(500);
    location.href = location.search ? ERP + '/erp/artikel' + BLOCKING : FOREIGN + '/erp/lager' + BLOCKING;
  } else if (location.pathname === '/erp/artikel') {
    const noArguments = await attempt(bridge.invoke('open_impersonation_window', {}));
    const windowTitle = await attempt(bridge.invoke('plugin:window|title'));
    const open = await attempt(bridge.invoke('open_impersonation_window',
                                             Object.assign({}, valid, {title: 'Über Nachrichten'})));
    report({event: 'policy', noArguments: noArguments, windowTitle: windowTitle, open: open,
            ipcRequests: ipcRequests, warnings: warnings});
  }
});
"""

# The ERP page and a frame of a foreign origin in it each call the program's own command as the
# transport does, once as a request to the protocol and once as a posted message, but with a
# wrong invoke key. The page registers the callbacks of all four calls and hands the frame its
# ids; had any call been answered, a callback would have run or a request would have answered.
WRONG_KEY = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const FOREIGN = {json.dumps(ERP_ORIGIN.replace("//localhost", "//127.0.0.1"))};
""" + r"""
const WRONG_KEY = 'k'.repeat(20);
const args = {url: ERP + '/erp/login', label: 'falsch', title: 'Falscher Schlüssel'};
function call(how, url, callback, error) {
  if (how === 'message') {
    window.ipc.postMessage(JSON.stringify({cmd: 'open_impersonation_window', callback: callback,
        error: error, payload: args, __TARMEL_INVOKE_KEY__: WRONG_KEY}));
    return Promise.resolve('posted');
  }
  return fetch(url, {method: 'POST', body: JSON.stringify(args),
                     headers: {'Content-Type': 'application/json', 'Tarmel-Callback': '' + callback,
                               'Tarmel-Error': '' + error, 'Tarmel-Invoke-Key': WRONG_KEY}})
      .then((response) => ({status: response.status}), (error) => ({failed: String(error)}));
}
if (window.top !== window) {
  addEventListener('message', async (e) => {
    const {how, url, callback, error} = e.data;
    e.source.postMessage({how: how, outcome: await call(how, url, callback, error)}, '*');
  });
} else if (location.pathname === '/erp/login') addEventListener('load', async () => {
  const bridge = window.__TARMEL_INTERNALS__;
  const url = bridge.convertFileSrc('open_impersonation_window', 'ipc');
  const ran = [];
  const ids = () => [bridge.transformCallback((v) => ran.push({callback: v}), true),
                     bridge.transformCallback((v) => ran.push({error: v}), true)];
  const outcomes = {};
  for (const how of ['fetch', 'message']) outcomes['top ' + how] = await call(how, url, ...ids());
  const frame = document.createElement('iframe');
  frame.src = FOREIGN + '/erp/lager';
  document.body.appendChild(frame);
  await new Promise((resolve) => frame.addEventListener('load', resolve, {once: true}));
  for (const how of ['fetch', 'message']) {
    const [callback, error] = ids();
    frame.contentWindow.postMessage({how: how, url: url, callback: callback, error: error}, '*');
    const reply = await new Promise((resolve) => addEventListener('message', resolve, {once: true}));
    outcomes['frame ' + how] = reply.data.outcome;
  }
  await new Promise((resolve) => setTimeout(resolve, 2000));
  report({event: 'wrong-key', outcomes: outcomes, ran: ran});
});
"""

NOT_ALLOWED = "Command {} not allowed by ACL"
NO_URL = ("invalid args `url` for command `open_impersonation_window`: "
          "command open_impersonation_window missing required key url")
FALLBACK_WARNING = "The shell's custom protocol failed; this page uses the message interface"


class PageBridgeTest(ShellTestCase):
    def window_titles(self):
        return sorted(line.split(None, 3)[3]
                      for line in self.desktop.x("wmctrl", "-l").splitlines())

    def test_bridge_object_is_guarded_and_calls_travel_over_the_protocol(self):
        self.desktop.set_page_script(ALL_CHECKS)
        self.start_on_login_page()
        found = self.desktop.wait_for_probe("bridge")
        for name, facts in found["guarded"].items():
            with self.subTest(name):
                # Freezing `ipc` keeps its member enumerable; everything else is hidden.
                self.assertEqual(facts, {"kept": True, "writable": False, "configurable": False,
                                         "enumerable": name == "ipc.postMessage"})
        self.assertEqual(found["metadata"], {"currentWindow": {"label": "main"},
                                             "currentWebview": {"label": "main"}})
        self.assertIs(found["isTarmel"], True)
        # The bridge still answers after the tampering, over the protocol, without a switch
        # to the message transport.
        self.assertEqual(found["noArguments"], {"error": NO_URL})
        self.assertEqual(found["windowTitle"],
                         {"error": NOT_ALLOWED.format("plugin:window|title")})
        self.assertEqual(found["ipcRequests"], [
            {"url": "ipc://localhost/open_impersonation_window", "status": 200, "answer": "error"},
            {"url": "ipc://localhost/plugin%3Awindow%7Ctitle", "status": 200, "answer": "error"},
        ])
        self.assertEqual(found["warnings"], [])

    def test_ctrl_click_on_a_link_goes_to_the_browser_and_the_developer_tools_key_opens_nothing(self):
        self.desktop.set_page_script(CLICKS)
        shell = self.start_on_login_page()
        self.desktop.wait_for_probe("ready")
        window = shell.window()
        self.desktop.x("xdotool", "mousemove", "--window", window, "700", "500")
        self.desktop.x("xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl")
        self.assertEqual(self.desktop.wait_for_probe("click")["prevented"], True)
        # The ERP page may hand the link to the desktop's default browser.
        wait_until(lambda: self.desktop.opened() == [EXTERN_LINK], 10, "the link at the opener")

        shell.keys("ctrl+shift+i")
        self.desktop.wait_for_probe("key", ctrl=True, shift=True)
        self.desktop.wait_for_probe(
            "rejection", reason=NOT_ALLOWED.format("plugin:webview|internal_toggle_devtools"))

        # Nothing opened in the shell and the page stayed: the link's page was never asked for.
        self.desktop.wait_for_exactly("rejection", 1, timeout=5)
        self.assertEqual(self.desktop.opened(), [EXTERN_LINK])
        self.assertNotIn("/extern", [r["path"] for r in self.desktop.requests()])
        self.assertEqual(self.window_titles(), [APP_TITLE])
        self.assertEqual([p["path"] for p in self.desktop.probes("load")], ["/erp/login"])
        self.assertTrue(shell.process.poll() is None)

    def test_calls_with_a_wrong_invoke_key_get_no_answer(self):
        self.desktop.set_page_script(WRONG_KEY)
        shell = self.start_shell()
        found = self.desktop.wait_for_probe("wrong-key", timeout=START_TIMEOUT)
        outcomes = found["outcomes"]
        # The requests fail as loads that were never answered; the messages are only sent.
        for name in ("top fetch", "frame fetch"):
            self.assertEqual(list(outcomes[name]), ["failed"], name)
        self.assertEqual((outcomes["top message"], outcomes["frame message"]), ("posted", "posted"))
        self.assertEqual(found["ran"], [])
        self.assertEqual(self.window_titles(), [APP_TITLE])
        # One line per call: the frame's message is refused as a sub-frame's before its key is
        # read, the other three for their key.
        refusals = [line for line in shell.stderr_text().splitlines()
                    if line.startswith("tarmel: refused")]
        self.assertEqual(sorted(refusals),
                         ["tarmel: refused a page call that a sub-frame posted"] +
                         ["tarmel: refused a page call that carried a wrong invoke key"] * 3)

    def test_other_origin_is_refused_and_a_blocking_policy_falls_back_to_messages(self):
        self.desktop.set_page_script(OTHER_ORIGIN_AND_POLICY)
        self.start_shell()
        # A foreign page is refused the program's own command and the plugin commands on both
        # transports.
        for transport in ("protocol", "messages"):
            with self.subTest(transport):
                foreign = self.desktop.wait_for_probe("foreign", transport=transport)
                self.assertEqual(foreign["open"],
                                 {"error": NOT_ALLOWED.format("open_impersonation_window")})
                self.assertEqual(foreign["windowTitle"],
                                 {"error": NOT_ALLOWED.format("plugin:window|title")})
        protocol = self.desktop.wait_for_probe("foreign", transport="protocol")
        self.assertEqual([(r["status"], r["answer"]) for r in protocol["ipcRequests"]],
                         [(200, "error"), (200, "error")])
        self.assertEqual(protocol["warnings"], [])
        messages = self.desktop.wait_for_probe("foreign", transport="messages")
        self.assertEqual(len(messages["ipcRequests"]), 1)
        self.assertIn("failed", messages["ipcRequests"][0])
        self.assertEqual(len(messages["warnings"]), 1)
        self.assertIn(FALLBACK_WARNING, messages["warnings"][0])

        policy = self.desktop.wait_for_probe("policy")
        self.assertEqual(policy["noArguments"], {"error": NO_URL})
        self.assertEqual(policy["windowTitle"],
                         {"error": NOT_ALLOWED.format("plugin:window|title")})
        self.assertEqual(policy["open"], {"ok": None})
        # One failed protocol request, one warning; every later call went as a message.
        self.assertEqual(len(policy["ipcRequests"]), 1)
        self.assertIn("failed", policy["ipcRequests"][0])
        self.assertEqual(len(policy["warnings"]), 1)
        self.assertIn(FALLBACK_WARNING, policy["warnings"][0])
        # The refused call opened nothing; the admitted one opened its window.
        wait_until(lambda: self.window_titles() == sorted([APP_TITLE, "Über Nachrichten"]), 10,
                   "the window opened over the message transport")


if __name__ == "__main__":
    unittest.main()
