#!/usr/bin/env python3
"""A day at the counter, compressed: N cycles of a person's work on the real shell against the
development ERP server, with the shell's counts and memory after every cycle.

    bench/run_day_of_use.py [--cycles N] [--warmup N] [--kill-every K] [--preset P] [--no-build]

Each cycle (tests/e2e/day_of_use.py) opens ERP sections from the menu, a receipt in a blank
pop-up and closes it, prints a label and cancels the print dialog, saves an export, opens a
private window, replaces it and closes it, and zooms in and out; every K cycles the page's web
process is killed and the page recovers, and once, half-way after warm-up, the ERP's server is
stopped until the shell shows its own page, then started again. After every cycle it records the
PSS of the shell's process tree and of its own process, the web processes, the open file
descriptors, the X windows, and the census line of the test build tarmel-erp-census (windows,
top-level windows, web views, engine contexts, pop-ups, listeners, held answers, documents).
Prints the curve every few cycles and, after warm-up, the level of each count, the cycles that
left it, and the memory's slope per 100 cycles and as a share of the idle figure. It prints
figures and never fails on them.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["tarmel-erp", "tarmel-erp-census", "tarmel-dev-erp-server"]

sys.path.insert(0, os.path.join(ROOT, "bench"))
from run_shell_bench import erp_origin, rerun_in_own_network_namespace  # noqa: E402


def build(preset):
    subprocess.run([os.path.join(ROOT, "scripts", "setup-deps.sh")], check=True)
    if not os.path.exists(os.path.join(ROOT, "build", preset, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True)
    subprocess.run(["cmake", "--build", "--preset", preset, "-j", str(os.cpu_count() or 2),
                    "--target", *TARGETS], cwd=ROOT, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cycles", type=int, default=500, help="cycles of use")
    parser.add_argument("--warmup", type=int, default=20,
                        help="cycles before the levels are taken")
    parser.add_argument("--kill-every", type=int, default=10,
                        help="the page's web process is killed every K cycles (0: never)")
    parser.add_argument("--print-every", type=int, default=10, help="a curve row every N cycles")
    parser.add_argument("--preset", default="dev", help="the build folder build/<preset>")
    parser.add_argument("--no-build", action="store_true", help="use the build as it is")
    args = parser.parse_args()
    if not 0 < args.warmup < args.cycles:
        parser.error("--warmup must lie between 0 and --cycles")

    if not args.no_build:
        build(args.preset)
    status = rerun_in_own_network_namespace()
    if status is not None:
        return status

    build_dir = os.path.join(ROOT, "build", args.preset)
    os.environ.update(TARMEL_SHELL=os.path.join(build_dir, "tarmel-erp"),
                      TARMEL_REFUSING_SHELL="",
                      TARMEL_CENSUS_SHELL=os.path.join(build_dir, "tests", "tarmel-erp-census"),
                      TARMEL_DEV_SERVER=os.path.join(build_dir, "tarmel-dev-erp-server"),
                      TARMEL_ERP_ORIGIN=erp_origin(build_dir))
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    import harness  # the end-to-end tests' desktop: Xvfb, openbox, session bus, dev server
    from day_of_use import CENSUS_SHELL, DayOfUse, curve_table, summary

    desktop = harness.Desktop()
    shell = day = None
    try:
        shell = harness.Shell(desktop, CENSUS_SHELL, **DayOfUse.prepare(desktop))
        unreachable_at = args.warmup + (args.cycles - args.warmup) // 2
        day = DayOfUse(desktop, shell, kill_every=args.kill_every, unreachable_at=unreachable_at)
        idle = day.wait_for_dashboard()
        records = []
        started = time.monotonic()
        # Ctrl+C (SIGINT) ends the day after the cycle that runs, with the figures so far.
        stopping = []
        signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
        for number in range(1, args.cycles + 1):
            if stopping and number > args.warmup + 1:
                break
            day.cycle(number)
            level = records[args.warmup - 1] if number > args.warmup else None
            records.append(day.settled(level))
            if number % args.print_every == 0:
                elapsed = time.monotonic() - started
                print(f"cycle {number}: {elapsed / number:.1f} s per cycle, PSS "
                      f"{records[-1]['pss_kib'] / 1024:.1f} MiB", flush=True)
        elapsed = time.monotonic() - started
        done = len(records)
        print(f"\n{done} cycles in {elapsed / 60:.1f} min ({elapsed / done:.1f} s "
              f"each); warm-up {args.warmup} cycles; web process killed every "
              f"{args.kill_every} cycles; ERP unreachable in cycle {unreachable_at}.\n")
        print(curve_table(records, idle, args.print_every))
        print()
        print(summary(records, idle, args.warmup))
        warnings = shell.warnings()
        if warnings:
            print("\nThe shell printed GLib warnings or criticals:\n" + "\n".join(warnings))
    finally:
        if day:
            day.close()
        if shell:
            shell.stop()
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
