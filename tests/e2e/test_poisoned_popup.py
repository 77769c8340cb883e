"""A pop-up's bridge keeps the invoke key from its opener. The ERP page opens a pop-up at a page
of its own origin and, while the pop-up still shows its first, empty document, replaces on the
pop-up's window every built-in through which the pop-up's bridge could pass the key (fetch,
Headers, Object.assign, JSON.stringify, Promise.prototype.then, window.ipc), as an attacker
would; then it waits for the pop-up's calls. None of the replacements ever sees the key, over
the protocol or over posted messages, and the pop-up's calls are answered all the same."""

import json
import unittest

from harness import START_TIMEOUT, TEST_GRANTS_SHELL, ShellTestCase, needs

# A policy that blocks the "ipc" protocol for the page, so its calls go as posted messages.
BLOCKING = "?csp=connect-src%20'self'"

# The pop-up calls the echo command once its page has loaded and says whether it still sees
# what its opener left on the empty document's window. The main page learns the key from the
# test build (to recognise it, not to use it) and opens one pop-up per click; each round's
# address is the next of ADDRESSES.
ATTACK = f"const ADDRESSES = {json.dumps(['/erp/lager', '/erp/lager' + BLOCKING])};" + r"""
const bridge = window.__TARMEL_INTERNALS__;

// Whether `value`, or anything reachable from its own properties, holds `key`.
function holds(value, key, depth) {
  if (typeof value === 'string') return value.includes(key);
  if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 4)
    return false;
  for (const name of Reflect.ownKeys(value)) {
    let inner;
    try {
      inner = Reflect.getOwnPropertyDescriptor(value, name).value;
    } catch (_) {
      continue;
    }
    if (holds(inner, key, depth + 1)) return true;
  }
  return false;
}

// Replaces on the pop-up's window what its bridge uses, each by a stand-in that reports when
// it is handed the key and otherwise does what the original does.
function poison(popup, key, address) {
  const replaced = [];
  const stolen = (via) => report({event: 'stolen', via: via, address: address});
  const watch = (via, args) => { if (args.some((a) => holds(a, key, 0))) stolen(via); };
  const wrap = (holder, name, via) => {
    try {
      const original = holder[name];
      holder[name] = function (...args) {
        watch(via, args);
        return Reflect.apply(original, this, args);
      };
      replaced.push(via);
    } catch (_) {}
  };
  wrap(popup, 'fetch', 'fetch');
  wrap(popup.Object, 'assign', 'Object.assign');
  wrap(popup.JSON, 'stringify', 'JSON.stringify');
  wrap(popup.Promise.prototype, 'then', 'Promise.prototype.then');
  try {
    popup.Headers = new Proxy(popup.Headers, {construct(target, args, newTarget) {
      watch('Headers', args);
      return Reflect.construct(target, args, newTarget);
    }});
    replaced.push('Headers');
  } catch (_) {}
  try {
    Object.defineProperty(popup, 'ipc', {value: {postMessage: (text) => watch('ipc', [text])}});
    replaced.push('ipc');
  } catch (_) {}
  popup.__leftByOpener = true;
  return replaced;
}

if (window.opener) {
  addEventListener('load', async () => {
    let answer;
    try {
      answer = {ok: await bridge.invoke('plugin:test|echo', {from: 'popup'})};
    } catch (e) {
      answer = {error: String(e)};
    }
    report({event: 'popup-called', search: location.search, answer: answer,
            sawOpenersWindow: window.__leftByOpener === true});
  });
} else if (location.pathname === '/erp/login') addEventListener('load', async () => {
  const key = await bridge.invoke('plugin:test|invoke_key');
  let round = 0;
  const button = document.createElement('button');
  button.textContent = 'Beleg';
  button.style.cssText = 'position:fixed;top:0;left:0;width:100vw;height:100vh;z-index:9999';
  button.onclick = () => {
    const address = ADDRESSES[round++];
    const popup = window.open(address, '_blank', 'width=520,height=380');
    const blank = popup ? popup.location.href : null;
    const replaced = popup ? poison(popup, key, address) : [];
    report({event: 'opened', address: address, blank: blank, replaced: replaced});
  };
  document.body.appendChild(button);
  report({event: 'ready'});
});
"""


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class PoisonedPopupTest(ShellTestCase):
    def test_an_opener_that_replaces_the_popups_built_ins_never_sees_the_invoke_key(self):
        self.desktop.set_page_script(ATTACK)
        shell = self.start_shell(TEST_GRANTS_SHELL)
        self.desktop.wait_for_probe("ready", timeout=START_TIMEOUT)
        main = shell.window()
        for n, search in enumerate(["", BLOCKING], start=1):
            with self.subTest(address="/erp/lager" + search):
                self.desktop.x("xdotool", "windowactivate", "--sync", main)
                self.desktop.x("xdotool", "mousemove", "--window", main, "700", "450",
                               "click", "1")
                opened = self.desktop.wait_for_probe("opened", count=n)
                # The attack took place on the pop-up's first, empty document.
                self.assertEqual(opened["blank"], "about:blank")
                self.assertIn("fetch", opened["replaced"])
                called = self.desktop.wait_for_probe("popup-called", count=n, timeout=30)
                self.assertEqual(called["answer"], {"ok": {"from": "popup"}}, called)
        self.assertEqual(self.desktop.probes("stolen"), [],
                         f"the opener read the invoke key; pop-ups: "
                         f"{self.desktop.probes('popup-called')}")


if __name__ == "__main__":
    unittest.main()
