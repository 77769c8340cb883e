// Page side of the call benchmarks of run_shell_bench.py. The development ERP server puts this
// script into its pages; the harness writes `BENCH` in front of it, and `report(facts)` (the
// e2e harness's page prelude) posts the figures to the server's probe log.
//
// BENCH.mode:
//   "shell"      small invoke calls over the "ipc" protocol, then over posted messages
//   "shell-big"  byte payloads through the benchmark build's "echo_bytes" command
//   "raw"        small and large raw fetches to the reference browser's "rawipc" scheme
(function () {
  if (location.pathname !== '/erp/login') return;

  const RAW_URL = 'rawipc://localhost/echo';

  function payloadOf(size) {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) & 255;
    return bytes;
  }

  function checkEcho(sent, answer) {
    const got = new Uint8Array(answer);
    if (got.length !== sent.length) throw new Error(`echo of ${sent.length} bytes came back with ${got.length}`);
    for (let i = 0; i < got.length; i += 4093) {
      if (got[i] !== sent[i]) throw new Error(`echo differs at byte ${i}`);
    }
  }

  // Milliseconds per call, after `warmup` untimed calls.
  async function timeCalls(call, count, warmup) {
    for (let i = 0; i < warmup; i++) await call();
    const samples = new Array(count);
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      await call();
      samples[i] = performance.now() - start;
    }
    return samples;
  }

  // The smallest step performance.now() takes on this page, in milliseconds, over 20 ms.
  function clockStep() {
    let step = Infinity;
    const start = performance.now();
    let last = start;
    while (last - start < 20) {
      const now = performance.now();
      if (now !== last) step = Math.min(step, now - last);
      last = now;
    }
    return step;
  }

  // The shell's own command answers a call without arguments at once with an error.
  async function smallInvoke() {
    try {
      await window.__TARMEL_INTERNALS__.invoke('open_impersonation_window', {});
    } catch (error) {
      return String(error);
    }
    throw new Error('open_impersonation_window without arguments succeeded');
  }

  async function rawSmall() {
    const response = await fetch(RAW_URL, { method: 'POST', body: '{}' });
    return response.text();
  }

  // Blocks fetches to anything but the page's own origin, so that the bridge's first
  // protocol request fails and the page posts its calls as messages from then on.
  async function blockCustomProtocol() {
    const meta = document.createElement('meta');
    meta.httpEquiv = 'Content-Security-Policy';
    meta.content = "connect-src 'self'";
    document.head.appendChild(meta);
    const blocked = await fetch('ipc://localhost/probe').then(() => false, () => true);
    if (!blocked) throw new Error('the content security policy did not block the ipc scheme');
  }

  async function run() {
    const facts = { event: 'bench', mode: BENCH.mode, isolated: self.crossOriginIsolated, clockStep: clockStep() };
    if (BENCH.mode === 'shell') {
      facts.answer = await smallInvoke();
      facts.protocol = await timeCalls(smallInvoke, BENCH.calls, BENCH.warmup);
      await blockCustomProtocol();
      facts.message = await timeCalls(smallInvoke, BENCH.calls, BENCH.warmup);
    } else if (BENCH.mode === 'shell-big') {
      const payload = payloadOf(BENCH.bigBytes);
      const echo = async () =>
        checkEcho(payload, await window.__TARMEL_INTERNALS__.invoke('echo_bytes', payload));
      facts.big = await timeCalls(echo, BENCH.bigCalls, 1);
    } else if (BENCH.mode === 'raw') {
      facts.answer = await rawSmall();
      facts.raw = await timeCalls(rawSmall, BENCH.calls, BENCH.warmup);
      const payload = payloadOf(BENCH.bigBytes);
      const echo = async () => {
        const response = await fetch(RAW_URL, { method: 'POST', body: payload });
        checkEcho(payload, await response.arrayBuffer());
      };
      facts.big = await timeCalls(echo, BENCH.bigCalls, 1);
    }
    await report(facts);
  }

  addEventListener('load', () => {
    // Lets the start-up work of the page settle before the first timed call.
    setTimeout(() => {
      run().catch((error) => report({ event: 'bench', mode: BENCH.mode, error: String(error && error.stack || error) }));
    }, 300);
  });
})();
