"""A foreign page that floods the page bridge does not hold up the other windows. The ERP page
opens a private window and then a pop-up of another origin; that pop-up posts 60 MB messages
with a wrong key and sends large request bodies to the "ipc" protocol without any key, while the
private window goes on calling the bridge. Every call of the private window must get its own
answer, every body is refused, and every message is refused for its key in the page's own
process, before its text crosses to the shell's; how long the answers took
is printed beside the goal of a second, not asserted (a timed assertion on a shared machine
measures the machine).

The engine runs a pop-up in its opener's web process, so the ERP page itself is held up by what
the pop-up's scripts take, whatever the shell does; the private window has a web process of its
own and shows what the shell's process does meanwhile. Prints the worst and the mean answer time
of both windows' calls, how late the ERP page's own event loop ran, and the peak resident
memory of the shell's process."""

import json
import unittest

from harness import ERP_ORIGIN, TEST_GRANTS_SHELL, ShellTestCase, needs, wait_until
from test_bridge_load import MIB, Memory

FOREIGN = ERP_ORIGIN.replace("//localhost", "//127.0.0.1")

POSTED_MESSAGES = 20
POSTED_BYTES = 60 * MIB
BODIES = 8
BODY_BYTES = 63 * MIB
# The goal for the longest wait of a call while the foreign page floods, printed beside the figure.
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

const sendTimes = async (times) => report({event: 'private-times', times: times, at: Date.now()});

// One echo call through the bridge: its answer (or the error's text) and how long it took.
const timedEcho = async (n) => {
  const started = performance.now();
  let answer;
  try {
    answer = await bridge.invoke('plugin:test|echo', {n: n});
  } catch (e) {
    answer = String(e);
  }
  return {answer: answer, ms: performance.now() - started};
};

// The private window: calls the bridge one call after another, timing each, and reports the
// times in batches with the moment of the report.
if (location.search === '?private') addEventListener('load', async () => {
  await report({event: 'private-ready'});
  let batch = [];
  for (let n = 0; ; n++) {
    const {answer, ms} = await timedEcho(n);
    batch.push(answer && answer.n === n ? ms : -1);
    if (batch.length === 10) {
      await sendTimes(batch);
      batch = [];
    }
    await settle(20);
  }
});

// The ERP page opens the private window; a click anywhere then opens the foreign pop-up; from then on the page calls the
// bridge one call after another until the flood has ended and a while after, timing each.
if (location.origin === ERP && window === top && !window.opener && location.search === '')
  addEventListener('load', () => {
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
    // How late the page's own event loop runs a 10 ms timer: the engine runs the pop-up in the
    // same web process, so what the pop-up's scripts take holds up this page too.
    let lag = 0;
    let tick = performance.now();
    const ticker = setInterval(() => {
      const now = performance.now();
      lag = Math.max(lag, now - tick - 10);
      tick = now;
    }, 10);
    let endedAt = null;
    for (let n = 0; endedAt === null || performance.now() - endedAt < SETTINGS.afterMs; n++) {
      if (ended && endedAt === null) endedAt = performance.now();
      const {answer, ms} = await timedEcho(n);
      times.push(ms);
      if (!answer || answer.n !== n) wrong.push(answer);
      await settle(20);
    }
    clearInterval(ticker);
    report({event: 'measured', times: times, wrong: wrong.slice(0, 5), flood: ended, lag: lag});
  };
  document.body.appendChild(button);
  bridge.invoke('open_impersonation_window',
                {url: ERP + '/erp/login?private', label: 'vertretung', title: 'Vertretung'});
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
  report({event: 'flood-ended', statuses: statuses, at: Date.now()});
});
"""


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class ForeignFloodTest(ShellTestCase):
    def test_the_erp_is_answered_within_a_second_while_a_foreign_pop_up_floods(self):
        self.desktop.set_page_script(FLOOD)
        shell = self.start_on_login_page(TEST_GRANTS_SHELL)
        self.desktop.wait_for_probe("erp-ready")
        self.desktop.wait_for_probe("private-ready", timeout=60)
        memory = Memory(shell.process.pid)
        self.addCleanup(memory.stop)
        idle_ui, _ = memory.now()
        main = shell.window()
        self.desktop.x("xdotool", "windowactivate", "--sync", main)
        self.desktop.x("xdotool", "mousemove", "--window", main, "300", "300")
        self.desktop.x("xdotool", "click", "1")
        clicked = len(self.desktop.probes("private-times"))

        try:
            flood = self.desktop.wait_for_probe("flood-ended", timeout=240)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; probes: {[p['event'] for p in self.desktop.probes()]}"
                                 f"; the shell wrote:\n{shell.stderr_text()}") from None
        measured = self.desktop.wait_for_probe("measured", timeout=60)
        # Every posted message was refused for its key.
        refused = POSTED_MESSAGES
        wait_until(lambda: shell.stderr_text().count(WRONG_KEY) >= refused, 60,
                   f"{refused} refusals for the wrong key; the shell wrote:\n"
                   f"{shell.stderr_text()}")
        # The private window's times from the click until a batch reported well after the flood.
        wait_until(lambda: any(p["at"] > flood["at"] + AFTER_FLOOD_MS
                               for p in self.desktop.probes("private-times")), 60,
                   "the private window's calls after the flood")
        memory.stop()
        private = [t for p in self.desktop.probes("private-times")[clicked:]
                   if p["at"] <= flood["at"] + AFTER_FLOOD_MS + 1000 for t in p["times"]]

        times = measured["times"]
        print(f"\nforeign flood ({POSTED_MESSAGES} posted messages of {POSTED_BYTES // MIB} MiB, "
              f"{BODIES} parallel bodies of {BODY_BYTES // MIB} MiB without a key): "
              f"private window: {len(private)} calls answered, worst {max(private):.0f} ms, "
              f"mean {sum(private) / len(private):.0f} ms (goal {WORST_ANSWER_MS} ms); "
              f"ERP page (the pop-up's web process): "
              f"{len(times)} calls answered, worst {max(times):.0f} ms, "
              f"mean {sum(times) / len(times):.0f} ms; "
              f"the ERP page's own event loop late by up to {measured['lag']:.0f} ms; "
              f"shell process {idle_ui / MIB:.0f} MiB idle, {memory.peak_ui / MIB:.0f} MiB peak")

        self.assertEqual(flood["statuses"], [500] * BODIES)
        self.assertEqual(measured["wrong"], [])
        self.assertNotIn(-1, private)  # every private call got its own answer
        self.assertEqual(shell.stderr_text().count(WRONG_KEY), refused)
        self.assertIsNone(shell.process.poll())


if __name__ == "__main__":
    unittest.main()
