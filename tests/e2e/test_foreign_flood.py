"""A foreign page that floods the page bridge does not hold up the other windows. The ERP page
opens a pop-up of another origin; that page posts 60 MB messages with a wrong key and sends
large request bodies to the "ipc" protocol without any key, all at once, while the ERP page goes
on calling the bridge. Each of the ERP page's calls must be answered within a second.

Prints the worst and the mean answer time of the ERP page's calls during the flood and the
peak resident memory of the shell's process."""

import json
import unittest

from harness import ERP_ORIGIN, TEST_GRANTS_SHELL, ShellTestCase, needs, wait_until
from test_bridge_load import MIB, Memory

FOREIGN = ERP_ORIGIN.replace("//localhost", "//127.0.0.1")

POSTED_MESSAGES = 20
POSTED_BYTES = 60 * MIB
BODIES = 8
BODY_BYTES = 63 * MIB
# The longest an ERP call may wait for its answer while the foreign page floods.
WORST_ANSWER_MS = 1000
# After the flood the ERP page goes on calling this long: what the shell still has to deal
# with falls into the measured time.
AFTER_FLOOD_MS = 3000

WRONG_KEY = "tarmel: refused a page call that carried a wrong invoke key"

FLOOD = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const FOREIGN = {json.dumps(FOREIGN)};
const SETTINGS = {json.dumps({"messages": POSTED_MESSAGES, "messageBytes": POSTED_BYTES,
                              "bodies": BODIES, "bodyBytes": BODY_BYTES,
                              "afterMs": AFTER_FLOOD_MS})};
""" + r"""
const bridge = window.__TARMEL_INTERNALS__;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The ERP page: a click anywhere opens the foreign pop-up; from then on the page calls the
// bridge one call after another until the flood has ended and a while after, timing each.
if (location.origin === ERP && window === top && !window.opener) addEventListener('load', () => {
  let ended = null;
  addEventListener('message', (e) => {
    if (e.origin === FOREIGN && e.data && e.data.flood === 'ended') ended = e.data;
  });
  const button = document.createElement('button');
  button.style.cssText = 'position:fixed;top:0;left:0;width:100vw;height:100vh';
  button.onclick = async () => {
    window.open(FOREIGN + '/erp/login?flood', '_blank', 'width=400,height=300,left=600,top=40');
    const times = [];
    const wrong = [];
    let endedAt = null;
    for (let n = 0; endedAt === null || performance.now() - endedAt < SETTINGS.afterMs; n++) {
      if (ended && endedAt === null) endedAt = performance.now();
      const started = performance.now();
      let answer;
      try {
        answer = await bridge.invoke('plugin:test|echo', {n: n});
      } catch (e) {
        answer = String(e);
      }
      times.push(performance.now() - started);
      if (!answer || answer.n !== n) wrong.push(answer);
      await settle(20);
    }
    report({event: 'measured', times: times, wrong: wrong.slice(0, 5), flood: ended});
  };
  document.body.appendChild(button);
  report({event: 'erp-ready'});
});

// The foreign pop-up: large posted messages with a wrong key at their end, then large bodies
// to the page bridge's protocol without a key, all in parallel.
if (location.origin === FOREIGN && location.search === '?flood') addEventListener('load', async () => {
  await settle(200);
  const message = '{"cmd":"plugin:window|title","callback":1,"error":2,"payload":"' +
                  'x'.repeat(SETTINGS.messageBytes) + '","__TARMEL_INVOKE_KEY__":"wrong"}';
  for (let i = 0; i < SETTINGS.messages; i++) {
    window.ipc.postMessage(message);
    await settle(0);
  }
  const body = new Uint8Array(SETTINGS.bodyBytes);
  const statuses = await Promise.all(Array.from({length: SETTINGS.bodies}, () =>
    fetch('ipc://localhost/plugin%3Awindow%7Ctitle', {
      method: 'POST', body: body,
      headers: {'Content-Type': 'application/octet-stream', 'Tarmel-Callback': '1',
                'Tarmel-Error': '2'}}).then((r) => r.status, (e) => String(e))));
  opener.postMessage({flood: 'ended', statuses: statuses}, ERP);
  report({event: 'flood-ended', statuses: statuses});
});
"""


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class ForeignFloodTest(ShellTestCase):
    def test_the_erp_is_answered_within_a_second_while_a_foreign_pop_up_floods(self):
        self.desktop.set_page_script(FLOOD)
        shell = self.start_on_login_page(TEST_GRANTS_SHELL)
        self.desktop.wait_for_probe("erp-ready")
        memory = Memory(shell.process.pid)
        self.addCleanup(memory.stop)
        idle_ui, _ = memory.now()
        main = shell.window()
        self.desktop.x("xdotool", "mousemove", "--window", main, "300", "300")
        self.desktop.x("xdotool", "click", "1")

        flood = self.desktop.wait_for_probe("flood-ended", timeout=240)
        measured = self.desktop.wait_for_probe("measured", timeout=60)
        # Every posted message reached the shell and was refused for its key.
        wait_until(lambda: shell.stderr_text().count(WRONG_KEY) >= POSTED_MESSAGES, 60,
                   f"{POSTED_MESSAGES} refusals for the wrong key; the shell wrote:\n"
                   f"{shell.stderr_text()}")
        memory.stop()

        times = measured["times"]
        print(f"\nforeign flood ({POSTED_MESSAGES} posted messages of {POSTED_BYTES // MIB} MiB, "
              f"{BODIES} parallel bodies of {BODY_BYTES // MIB} MiB without a key): "
              f"{len(times)} ERP calls answered, worst {max(times):.0f} ms, "
              f"mean {sum(times) / len(times):.0f} ms (bound {WORST_ANSWER_MS} ms); "
              f"shell process {idle_ui / MIB:.0f} MiB idle, {memory.peak_ui / MIB:.0f} MiB peak")

        self.assertEqual(flood["statuses"], [500] * BODIES)
        self.assertEqual(measured["wrong"], [])
        self.assertLess(max(times), WORST_ANSWER_MS, times)
        self.assertEqual(shell.stderr_text().count(WRONG_KEY), POSTED_MESSAGES)
        self.assertIsNone(shell.process.poll())


if __name__ == "__main__":
    unittest.main()
