#!/usr/bin/env python3
"""Start-up, memory and page-call figures of the shell, side by side with a bare WebKitGTK
window (the reference browser) on the same X server against the development ERP server.

    bench/run_shell_bench.py [--rounds N] [--calls N] [--no-build]

Builds the `dev` preset's shell, its benchmark build with the "echo_bytes" command, the
reference browser and the development ERP server, then runs shell (A) and reference (B)
alternately: a warm-up round, then N rounds, each with a fresh profile per run. Prints the
figures of every round and a table of medians, minima, maxima and per-round ratios. It
measures; it never fails on a figure.

When the machine allows it, the runs happen in a network namespace of their own, so the
development server's port (the dev build's ERP origin) cannot clash with other programs.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "dev")
SHELL = os.path.join(BUILD, "tarmel-erp")
ECHO_SHELL = os.path.join(BUILD, "bench", "tarmel-erp-bench-echo")
REFERENCE = os.path.join(BUILD, "bench", "tarmel-reference-browser")
DEV_SERVER = os.path.join(BUILD, "tarmel-dev-erp-server")
PAGE_CALLS_SCRIPT = os.path.join(ROOT, "bench", "page_calls.js")
TARGETS = ["tarmel-erp", "tarmel-erp-bench-echo", "tarmel-reference-browser",
           "tarmel-dev-erp-server"]
NAMESPACE_MARK = "TARMEL_BENCH_IN_NAMESPACE"

LOGIN_PATH = "/erp/login"
SAMPLE_SECONDS = 0.05   # PSS sampling interval
SETTLE_SECONDS = 2.0    # sampling continues this long after the load event
RUN_TIMEOUT = 60
CALLS_TIMEOUT = 300
BIG_BYTES = 10 * 1024 * 1024
BIG_CALLS = 8

FIRST_REQUEST = "start -> first request (ms)"
LOAD_EVENT = "start -> load event (ms)"
PEAK_PSS = "peak PSS, process tree (MiB)"
PROTOCOL_P50 = "small call p50, ipc protocol (ms)"
PROTOCOL_P99 = "small call p99, ipc protocol (ms)"
MESSAGE_P50 = "small call p50, messages (ms)"
MESSAGE_P99 = "small call p99, messages (ms)"
THROUGHPUT = "10 MB round trip (MB/s)"

# Goals of the shell against the reference, judged on the per-round figures.
GOALS = {
    FIRST_REQUEST: ("ratio at most", 1.05),
    PEAK_PSS: ("difference at most", 10),
    PROTOCOL_P50: ("ratio at most", 1.2),
    MESSAGE_P50: ("ratio at most", 1.2),
    THROUGHPUT: ("ratio at least", 0.8),
}


def build():
    subprocess.run([os.path.join(ROOT, "scripts", "setup-deps.sh")], check=True)
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "dev"], cwd=ROOT, check=True)
    subprocess.run(["cmake", "--build", "--preset", "dev", "-j", str(os.cpu_count() or 2),
                    "--target", *TARGETS], cwd=ROOT, check=True)


def erp_origin(build_dir=BUILD):
    """The ERP origin that the build in `build_dir` was configured with."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("TARMEL_ERP_ORIGIN:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit(f"{build_dir} has no TARMEL_ERP_ORIGIN")


def rerun_in_own_network_namespace():
    """Runs the running script again inside `unshare -rn` with the loopback device up; returns its
    exit status, or None when the machine does not allow a namespace."""
    if os.environ.get(NAMESPACE_MARK) or not (shutil.which("unshare") and shutil.which("ip")):
        return None
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        return None
    inner = (f'ip link set lo up && exec "{sys.executable}" "{os.path.abspath(sys.argv[0])}" '
             + " ".join(f'"{a}"' for a in sys.argv[1:]) + " --no-build")
    env = dict(os.environ, **{NAMESPACE_MARK: "1"})
    return subprocess.run(["unshare", "-rn", "sh", "-c", inner], env=env).returncode


# --- the process tree and its memory -------------------------------------------------------

def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


class TreeWatch:
    """Samples the PSS of a process and all its descendants; remembers every pid seen."""

    def __init__(self, pid):
        self.pid = pid
        self.seen = set()
        self.peak_kib = 0
        self.peak_processes = []

    def sample(self):
        tree = harness.process_tree(self.pid)
        self.seen.update(tree)
        total = sum(harness.pss_kib(p) for p in tree)
        if total > self.peak_kib:
            self.peak_kib, self.peak_processes = total, [process_name(p) for p in tree]

    def stop(self, process):
        """Ends the run: the process, then whatever of its tree outlives it."""
        self.seen.update(harness.process_tree(self.pid))
        harness.stop_process(process)
        deadline = time.monotonic() + 5
        for pid in sorted(self.seen - {self.pid}):
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                time.sleep(0.05)
            if os.path.exists(f"/proc/{pid}"):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def IsolatingDesktop(desktop_class):
    """The e2e desktop whose development server serves its pages cross-origin isolated: only
    such pages get a page clock fine enough to time a single call."""
    class Desktop(desktop_class):
        def _spawn(self, argv, **kwargs):
            if argv[0] == DEV_SERVER:
                argv = argv + ["--cross-origin-isolated"]
            return super()._spawn(argv, **kwargs)
    return Desktop


# --- runs ----------------------------------------------------------------------------------

class Bench:
    def __init__(self, desktop, origin, args):
        self.desktop = desktop
        self.origin = origin
        self.args = args
        self.run_number = 0

    def _fresh_run(self, kind):
        self.run_number += 1
        folder = os.path.join(self.desktop.dir, f"run-{self.run_number}-{kind}")
        os.makedirs(folder)
        return folder

    def _command(self, kind, folder):
        """argv and environment of one run; every run gets empty profile folders."""
        env = self.desktop.env(HOME=os.path.join(folder, "home"),
                               XDG_DATA_HOME=os.path.join(folder, "data"),
                               XDG_CACHE_HOME=os.path.join(folder, "cache"),
                               XDG_CONFIG_HOME=os.path.join(folder, "config"))
        if kind == "reference":
            return [REFERENCE, os.path.join(folder, "profile"), self.origin + LOGIN_PATH], env
        return [ECHO_SHELL if kind == "shell-big" else SHELL], env

    def _log_size(self):
        path = self.desktop.request_log
        return os.path.getsize(path) if os.path.exists(path) else 0

    def _requests_since(self, offset):
        path = self.desktop.request_log
        if not os.path.exists(path):
            return []
        with open(path, "rb") as log:
            log.seek(offset)
            data = log.read()
        # A line still being written has no newline yet.
        lines = data.split(b"\n")[:-1]
        return [json.loads(line) for line in lines if line.strip()]

    def _start(self, kind):
        folder = self._fresh_run(kind)
        argv, env = self._command(kind, folder)
        offset = self._log_size()
        output = open(os.path.join(folder, "output.txt"), "w")
        start_us = time.time_ns() // 1000
        process = subprocess.Popen(argv, env=env, stdout=output, stderr=subprocess.STDOUT)
        output.close()
        return process, offset, start_us, TreeWatch(process.pid)

    def startup(self, kind):
        """Start -> first request, start -> load event, peak PSS of the process tree."""
        process, offset, start_us, watch = self._start(kind)
        first = load = None
        deadline = time.monotonic() + RUN_TIMEOUT
        try:
            while time.monotonic() < deadline:
                watch.sample()
                requests = self._requests_since(offset)
                if requests and first is None:
                    first = requests[0]
                    if first["path"] != LOGIN_PATH:
                        raise RuntimeError(f"{kind}: first request was {first['path']}")
                for r in requests:
                    if r["path"] == "/__probe" and json.loads(r["body"]).get("event") == "load":
                        load = r
                if load:
                    break
                if process.poll() is not None:
                    raise RuntimeError(f"{kind} ended early with status {process.returncode}")
                time.sleep(SAMPLE_SECONDS)
            if not load:
                raise RuntimeError(f"{kind}: no load event within {RUN_TIMEOUT} s")
            settle = time.monotonic() + SETTLE_SECONDS
            while time.monotonic() < settle:
                watch.sample()
                time.sleep(SAMPLE_SECONDS)
        finally:
            watch.stop(process)
        return {"first_request_ms": (first["time_us"] - start_us) / 1000,
                "load_ms": (load["time_us"] - start_us) / 1000,
                "peak_pss_mib": watch.peak_kib / 1024,
                "processes": watch.peak_processes}

    def calls(self, kind, mode):
        """Runs the page-side call benchmark in `mode` and returns its report."""
        settings = {"mode": mode, "calls": self.args.calls, "warmup": self.args.warmup,
                    "bigBytes": BIG_BYTES, "bigCalls": BIG_CALLS}
        with open(PAGE_CALLS_SCRIPT, encoding="utf-8") as script:
            self.desktop.set_page_script(f"const BENCH = {json.dumps(settings)};\n"
                                         + script.read())
        process, offset, _, watch = self._start(kind)
        deadline = time.monotonic() + CALLS_TIMEOUT
        try:
            while time.monotonic() < deadline:
                for r in self._requests_since(offset):
                    if r["path"] != "/__probe":
                        continue
                    facts = json.loads(r["body"])
                    if facts.get("event") != "bench":
                        continue
                    if "error" in facts:
                        raise RuntimeError(f"{kind} {mode}: {facts['error']}")
                    return facts
                if process.poll() is not None:
                    raise RuntimeError(f"{kind} ended early with status {process.returncode}")
                time.sleep(0.2)
            raise RuntimeError(f"{kind} {mode}: no figures within {CALLS_TIMEOUT} s")
        finally:
            watch.stop(process)
            self.desktop.set_page_script("")


# --- figures -------------------------------------------------------------------------------

def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def throughput_mb_s(samples_ms):
    """Payload megabytes (10^6 bytes) per second of round trip, from the median trip."""
    return BIG_BYTES / 1e6 / (statistics.median(samples_ms) / 1000)


def round_figures(start_a, start_b, calls_a, big_a, calls_b):
    return {
        FIRST_REQUEST: (start_a["first_request_ms"], start_b["first_request_ms"]),
        LOAD_EVENT: (start_a["load_ms"], start_b["load_ms"]),
        PEAK_PSS: (start_a["peak_pss_mib"], start_b["peak_pss_mib"]),
        PROTOCOL_P50: (percentile(calls_a["protocol"], 0.5), percentile(calls_b["raw"], 0.5)),
        PROTOCOL_P99: (percentile(calls_a["protocol"], 0.99), percentile(calls_b["raw"], 0.99)),
        MESSAGE_P50: (percentile(calls_a["message"], 0.5), percentile(calls_b["raw"], 0.5)),
        MESSAGE_P99: (percentile(calls_a["message"], 0.99), percentile(calls_b["raw"], 0.99)),
        THROUGHPUT: (throughput_mb_s(big_a["big"]), throughput_mb_s(calls_b["big"])),
    }


def spread(values):
    return f"{statistics.median(values):9.2f} [{min(values):.2f} .. {max(values):.2f}]"


def goal_text(metric, a_values, b_values):
    """The goal of `metric` and whether the median of the per-round figures meets it."""
    if metric not in GOALS:
        return ""
    measure, bound = GOALS[metric]
    if measure == "ratio at most":
        reached = statistics.median(a / b for a, b in zip(a_values, b_values))
        return f"ratio <= {bound}: {reached:.2f}, " + ("met" if reached <= bound else "missed")
    if measure == "ratio at least":
        reached = statistics.median(a / b for a, b in zip(a_values, b_values))
        return f"ratio >= {bound}: {reached:.2f}, " + ("met" if reached >= bound else "missed")
    reached = statistics.median(a - b for a, b in zip(a_values, b_values))
    return f"ref + {bound} MiB: {reached:+.1f} MiB, " + ("met" if reached <= bound else "missed")


def print_rounds(rounds):
    print("\nPer round (A = shell, B = reference, ratio A/B, difference A-B):")
    for metric in rounds[0]:
        print(f"  {metric}")
        for number, figures in enumerate(rounds, 1):
            a, b = figures[metric]
            print(f"    round {number}: A {a:9.3f}  B {b:9.3f}  ratio {a / b:6.3f}  "
                  f"difference {a - b:+9.3f}")


def print_table(rounds):
    print(f"\n{'metric':36} {'shell median [min .. max]':30} {'reference median [min .. max]':30} "
          f"{'ratio median [min .. max]':28} goal")
    for metric in rounds[0]:
        a_values = [r[metric][0] for r in rounds]
        b_values = [r[metric][1] for r in rounds]
        ratios = [a / b for a, b in zip(a_values, b_values)]
        print(f"{metric:36} {spread(a_values):30} {spread(b_values):30} "
              f"{spread(ratios):28} {goal_text(metric, a_values, b_values)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7, help="measured rounds (at least 7)")
    parser.add_argument("--calls", type=int, default=3000, help="timed small calls per transport")
    # The page's script engine compiles the call path in tiers; the timed calls run after it
    # has settled, as they do in a working day.
    parser.add_argument("--warmup", type=int, default=1000, help="untimed calls before timing")
    parser.add_argument("--no-build", action="store_true", help="use build/dev as it is")
    args = parser.parse_args()
    if args.rounds < 7:
        parser.error("--rounds must be at least 7")

    if not args.no_build:
        build()
    status = rerun_in_own_network_namespace()
    if status is not None:
        return status

    origin = erp_origin()
    os.environ.update(TARMEL_SHELL=SHELL, TARMEL_REFUSING_SHELL="", TARMEL_DEV_SERVER=DEV_SERVER,
                      TARMEL_ERP_ORIGIN=origin)
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    global harness  # the runs stop their processes with the harness's stop_process
    import harness  # the end-to-end tests' desktop: Xvfb, openbox, session bus, dev server

    desktop = IsolatingDesktop(harness.Desktop)()
    try:
        bench = Bench(desktop, origin, args)
        rounds = []
        for number in range(args.rounds + 1):
            label = "warm-up" if number == 0 else f"round {number}/{args.rounds}"
            print(f"{label} ...", flush=True)
            start_a = bench.startup("shell")
            start_b = bench.startup("reference")
            calls_a = bench.calls("shell", "shell")
            big_a = bench.calls("shell-big", "shell-big")
            calls_b = bench.calls("reference", "raw")
            if number > 0:
                rounds.append(round_figures(start_a, start_b, calls_a, big_a, calls_b))
        print(f"\nperformance.now() step in the page: {calls_a['clockStep']:.4f} ms; "
              f"{args.calls} timed small calls per transport after {args.warmup}; "
              f"{BIG_CALLS} timed {BIG_BYTES >> 20} MiB round trips after one.")
        print(f"Processes at peak PSS: shell {', '.join(start_a['processes'])}; "
              f"reference {', '.join(start_b['processes'])}.")
        print_rounds(rounds)
        print_table(rounds)
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
