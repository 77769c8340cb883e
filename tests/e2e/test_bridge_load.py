"""The page bridge under load in the real shell (the test build, whose test capability grants
the "test" commands to the development origin): a page makes many calls over the "ipc"
protocol, then as many over the message transport, several at a time, mixing small JSON
echoes, 1 MB byte echoes and calls the permissions refuse. Every call must end in exactly one
callback carrying its own answer, and the shell's memory must come back down afterwards.

Prints the calls per second of each transport and the memory figures, and writes them to
$TARMEL_LOAD_FIGURES when that is set. TARMEL_LOAD_CALLS changes the calls per transport."""

import json
import os
import threading
import time
import unittest

from harness import ERP_ORIGIN, TEST_GRANTS_SHELL, ShellTestCase, needs, process_tree
from test_page_bridge import FALLBACK_WARNING, NOT_ALLOWED

CALLS = int(os.environ.get("TARMEL_LOAD_CALLS", "10000"))
CONCURRENCY = 8          # calls in flight at once, per transport
BIG_EVERY = 100          # every 100th call echoes 1 MiB of bytes
REFUSED_EVERY = 10       # calls 1, 11, 21, ... name a command that nobody granted
BIG_BYTES = 1024 * 1024
MIB = 1024 * 1024

# Resident memory of the shell's own process (where the bridge lives) after both runs, over
# what it held with the page loaded and idle. Each transport moves 200 MiB of bytes through
# it; a call that kept its 1 MiB body or answer, or a per-call leak of a few kilobytes, ends
# far above this. What stays is the allocator's reuse of freed space.
UI_PROCESS_GROWTH_BOUND = 64 * MIB

LOAD = r"""
const bridge = window.__TARMEL_INTERNALS__;
const ERP = %(erp)s;
const SETTINGS = %(settings)s;
const BLOCKING = ERP + '/erp/artikel?csp=' + encodeURIComponent("connect-src 'self'");
const warnings = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  warnings.push(args.map(String).join(' '));
  return consoleWarn.apply(console, args);
};
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// JSON text with the members of every object in name order: the shell's JSON may order them
// differently from the page.
function canonical(value) {
  return JSON.stringify(value, (_key, v) => v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) : v);
}

function bytesFor(i) {
  const bytes = new Uint8Array(SETTINGS.bigBytes);
  for (let k = 0; k < bytes.length; k++) bytes[k] = (k * 31 + i) & 255;
  return bytes;
}

// Call i and what must come back to it: every answer carries something of its own call.
function callFor(i) {
  if (i %% SETTINGS.bigEvery === 0) {
    const bytes = bytesFor(i);
    return {kind: 'big', cmd: 'plugin:test|echo', args: bytes, check: (answer) => {
      const got = answer instanceof ArrayBuffer ? new Uint8Array(answer) : answer;
      if (!got || got.length !== bytes.length) return 'length ' + (got && got.length);
      for (let k = 0; k < bytes.length; k++) if (got[k] !== bytes[k]) return 'differs at ' + k;
      return null;
    }};
  }
  if (i %% SETTINGS.refusedEvery === 1) {
    const cmd = 'plugin:load' + i + '|go';
    return {kind: 'refused', cmd: cmd, args: {i: i}, refusal: %(not_allowed)s.replace('{}', cmd)};
  }
  const args = {i: i, text: 'Grüße Nr. ' + i, list: [i, i / 2, null, true], nested: {of: 'call ' + i}};
  const sent = canonical(args);
  return {kind: 'small', cmd: 'plugin:test|echo', args: args,
          check: (answer) => canonical(answer) === sent ? null : 'got ' + canonical(answer).slice(0, 200)};
}

async function runLoad(transport) {
  const endings = new Uint8Array(SETTINGS.calls);
  const kinds = {small: 0, big: 0, refused: 0};
  const busy = {small: 0, big: 0, refused: 0};  // milliseconds spent waiting, per kind
  const wrong = [];
  let next = 0;
  const note = (i, what) => { if (wrong.length < 10) wrong.push({i: i, what: what}); };
  async function worker() {
    while (next < SETTINGS.calls) {
      const i = next++;
      const call = callFor(i);
      kinds[call.kind]++;
      let ok, error;
      const started = performance.now();
      try {
        ok = await bridge.invoke(call.cmd, call.args);
      } catch (e) {
        error = String(e);
      }
      endings[i]++;
      busy[call.kind] += performance.now() - started;
      if (call.kind === 'refused') {
        if (error !== call.refusal) note(i, error === undefined ? 'answered ok' : error);
      } else if (error !== undefined) {
        note(i, error);
      } else {
        const problem = call.check(ok);
        if (problem) note(i, problem);
      }
    }
  }
  const start = performance.now();
  await Promise.all(Array.from({length: SETTINGS.concurrency}, worker));
  const seconds = (performance.now() - start) / 1000;
  await settle(500);  // a second answer to any call would arrive and warn meanwhile
  return {event: 'load', transport: transport, seconds: seconds, kinds: kinds, busy: busy,
          endedOnce: endings.filter((n) => n === 1).length,
          endedTwice: endings.filter((n) => n > 1).length, wrong: wrong,
          pendingCallbacks: bridge.callbacks.size, warnings: warnings};
}

addEventListener('load', async () => {
  if (location.pathname === '/erp/login' && !sessionStorage.getItem('done')) {
    sessionStorage.setItem('done', '1');
    await report({event: 'load-ready'});
    await settle(SETTINGS.idleMs);
    await report(await runLoad('protocol'));
    location.href = BLOCKING;
  } else if (location.pathname === '/erp/artikel') {
    await report(await runLoad('messages'));
  }
});
"""


class Memory:
    """Resident memory of the shell's process and of its process tree (the engine's web and
    network processes), sampled now and then in the background for the peak."""

    def __init__(self, pid):
        self.pid = pid
        self.peak_ui = self.peak_tree = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._sample_until_stopped, daemon=True)
        self._thread.start()

    @staticmethod
    def rss(pid):
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) * 1024
        except OSError:
            pass
        return 0

    def now(self):
        """(shell process, whole tree), in bytes."""
        return self.rss(self.pid), sum(self.rss(p) for p in process_tree(self.pid))

    def _sample_until_stopped(self):
        while not self._stop.wait(0.2):
            ui, tree = self.now()
            self.peak_ui, self.peak_tree = max(self.peak_ui, ui), max(self.peak_tree, tree)

    def stop(self):
        self._stop.set()
        self._thread.join()


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class BridgeLoadTest(ShellTestCase):
    def test_every_call_gets_exactly_its_own_answer_and_memory_comes_back(self):
        settings = {"calls": CALLS, "concurrency": CONCURRENCY, "bigEvery": BIG_EVERY,
                    "refusedEvery": REFUSED_EVERY, "bigBytes": BIG_BYTES, "idleMs": 3000}
        self.desktop.set_page_script(LOAD % {"erp": json.dumps(ERP_ORIGIN),
                                             "settings": json.dumps(settings),
                                             "not_allowed": json.dumps(NOT_ALLOWED)})
        shell = self.start_shell(TEST_GRANTS_SHELL)
        self.desktop.wait_for_probe("load-ready", timeout=90)
        memory = Memory(shell.process.pid)
        self.addCleanup(memory.stop)
        baseline_ui, baseline_tree = memory.now()

        runs = {}
        for transport in ("protocol", "messages"):
            runs[transport] = self.desktop.wait_for_probe("load", transport=transport,
                                                          timeout=600)
        time.sleep(2)
        after_ui, after_tree = memory.now()
        memory.stop()

        expected_kinds = {"big": len(range(0, CALLS, BIG_EVERY))}
        expected_kinds["refused"] = sum(1 for i in range(CALLS)
                                        if i % BIG_EVERY and i % REFUSED_EVERY == 1)
        expected_kinds["small"] = CALLS - expected_kinds["big"] - expected_kinds["refused"]
        figures = []
        for transport, run in runs.items():
            figures.append(f"bridge load, {transport}: {CALLS} calls in {run['seconds']:.1f} s, "
                           f"{CALLS / run['seconds']:.0f} calls/s "
                           f"({run['kinds']['small']} small JSON, {run['kinds']['big']} x 1 MiB "
                           f"bytes, {run['kinds']['refused']} refused; {CONCURRENCY} in flight; "
                           "mean ms per call: " + ", ".join(
                               f"{kind} {run['busy'][kind] / run['kinds'][kind]:.1f}"
                               for kind in ("small", "big", "refused")) + ")")
        figures.append(
            f"bridge load, resident memory: shell process {baseline_ui / MIB:.0f} MiB idle, "
            f"{memory.peak_ui / MIB:.0f} MiB peak, {after_ui / MIB:.0f} MiB after "
            f"(bound: idle + {UI_PROCESS_GROWTH_BOUND // MIB} MiB); with the engine's processes "
            f"{baseline_tree / MIB:.0f} / {memory.peak_tree / MIB:.0f} / "
            f"{after_tree / MIB:.0f} MiB")
        print("\n" + "\n".join(figures))
        if os.environ.get("TARMEL_LOAD_FIGURES"):
            with open(os.environ["TARMEL_LOAD_FIGURES"], "w", encoding="utf-8") as out:
                out.write("\n".join(figures) + "\n")

        for transport, run in runs.items():
            with self.subTest(transport=transport):
                self.assertEqual(run["kinds"], expected_kinds)
                self.assertEqual((run["endedOnce"], run["endedTwice"]), (CALLS, 0))
                self.assertEqual(run["wrong"], [])
                self.assertEqual(run["pendingCallbacks"], 0)
        # The protocol carried every call; on the blocking page the first call switched to
        # messages with one warning, and no answer ever found its callback gone.
        # The protocol carried every call. On the blocking page each call that was in flight
        # when the protocol failed warns once and goes again as a message; no answer ever
        # found its callback gone.
        self.assertEqual(runs["protocol"]["warnings"], [])
        warnings = runs["messages"]["warnings"]
        self.assertTrue(1 <= len(warnings) <= CONCURRENCY, warnings)
        for warning in warnings:
            self.assertIn(FALLBACK_WARNING, warning)
        self.assertLessEqual(after_ui, baseline_ui + UI_PROCESS_GROWTH_BOUND,
                             f"the shell process holds {(after_ui - baseline_ui) / MIB:.0f} MiB "
                             f"more than when idle")


if __name__ == "__main__":
    unittest.main()
