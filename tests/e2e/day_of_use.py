"""A person's day at the counter, compressed into cycles, on the real shell: each cycle opens ERP
sections from the menu, a receipt in a blank pop-up (closed again), a label whose print dialog is
cancelled, an export, a private window that is replaced and closed, and zooms in and out; every
few cycles the page's web process dies, and once the ERP cannot be reached for a while. After each
cycle the shell's counts are read: its memory (PSS), web processes, open file descriptors, X
windows, and what it holds inside (the census line of tarmel-erp-census: windows, top-level
windows, web views, engine contexts, pop-ups, the page bridge's listeners, held answers and
documents). The end-to-end test (test_day_of_use.py) and the benchmark (bench/run_day_of_use.py)
both run it."""

import collections
import errno
import json
import os
import re
import time

import harness
from harness import ERP_ORIGIN, QUIET_PERIOD, START_TIMEOUT, wait_until
from test_app_menu import NAVIGATING_ITEMS, SUBMENUS
from test_downloads import EXPORT_PATH
from test_receipts_and_labels import with_file_printing

CENSUS_SHELL = os.environ.get("TARMEL_CENSUS_SHELL")
# The start of the census shell's lines (tests/e2e/census_main.cpp), and the name of the named
# pipe through which it is asked for one.
CENSUS_LINE_START = "tarmel-census:"
CENSUS_REQUESTS = "census-requests"

RECEIPT_TITLE = "Beleg R-88412"
LABEL_TITLE = "Etikett R-88412"
PRIVATE_LABEL = "vertretung"
PRIVATE_TITLES = ("Vertretung A", "Vertretung B")
EXPORT_PREFIX = "EXTF_Buchungsstapel"
# The sections a cycle opens, in turn (signing out is left to the end of the day): the first
# item of each submenu, then the second, and so on, so that the first cycles open every submenu
# once. The toolkit makes a submenu's X window when it first shows it: that is no growth.
SECTIONS = sorted((item for item in NAVIGATING_ITEMS if item[2] != "Abmelden"),
                  key=lambda item: (item[1], SUBMENUS.index(item[0])))
SECTIONS_PER_CYCLE = 2
# The zoom keys of a cycle; each changes the zoom, the last one back to 100 %.
ZOOM_KEYS = ["ctrl+plus", "ctrl+minus", "ctrl+minus", "ctrl+0"]
# How long a step's state may take to come on this busy two-core machine.
STEP_TIMEOUT = 60
# How long the counts get to settle after a cycle (closed windows are freed from the loop).
SETTLE_TIMEOUT = 30

# Every page of the ERP carries this script (the development server's test script). The main
# window signs in on the login page and answers the person's keys: F9 a receipt in a blank
# pop-up (closed with Escape there), F7 a label written into a blank window and printed, F4 an
# export, F2 a private window replaced by a second one under the same label. Its zoom is watched:
# each change of the viewport's width is reported.
PAGE_SCRIPT = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const EXPORT = {json.dumps(EXPORT_PATH)};
const RECEIPT_TITLE = {json.dumps(RECEIPT_TITLE)};
const LABEL_TITLE = {json.dumps(LABEL_TITLE)};
const PRIVATE_LABEL = {json.dumps(PRIVATE_LABEL)};
const PRIVATE_TITLES = {json.dumps(PRIVATE_TITLES)};
""" + r"""
const bridge = window.__TARMEL_INTERNALS__;
const main = location.origin === ERP && !window.opener && bridge &&
             bridge.metadata.currentWindow.label === 'main';
const outcome = (promise) => promise.then((ok) => ({ok: ok}), (error) => ({error: String(error)}));
if (main && location.pathname === '/erp/login') addEventListener('load', async () => {
  await fetch('/erp/login', {method: 'POST', body: new URLSearchParams({benutzer: 'apotheke'})});
  location.href = '/erp';
});
if (main) {
  let shownWidth = null;
  setInterval(() => {
    if (shownWidth !== null && innerWidth !== shownWidth)
      report({event: 'zoom-seen', innerWidth: innerWidth});
    shownWidth = innerWidth;
  }, 100);
  addEventListener('keydown', async (e) => {
    if (e.key === 'F9') {
      const receipt = window.open('', 'beleg', 'width=420,height=300');
      receipt.document.write('<!DOCTYPE html><title>' + RECEIPT_TITLE + '</title>' +
        '<p>Pedanios 22/1 - 10 g - 96,20 EUR</p><script>addEventListener("keydown", ' +
        '(e) => { if (e.key === "Escape") window.close(); });<\/script>');
      receipt.document.close();
      report({event: 'receipt-opened'});
    } else if (e.key === 'F7') {
      const label = window.open('', 'etikett', 'width=420,height=300');
      label.document.write('<!DOCTYPE html><title>' + LABEL_TITLE + '</title>' +
                           '<h1>Pedanios 22/1 - 10 g - M. Berger</h1>');
      label.document.close();
      label.focus();
      label.print();
    } else if (e.key === 'F4') {
      const link = document.createElement('a');
      link.href = EXPORT;
      document.body.appendChild(link);
      link.click();
      link.remove();
    } else if (e.key === 'F2') {
      const open = (title) => outcome(bridge.invoke('open_impersonation_window',
          {url: location.origin + '/erp/login', label: PRIVATE_LABEL, title: title}));
      const first = await open(PRIVATE_TITLES[0]);
      report({event: 'private-opened', first: first, second: await open(PRIVATE_TITLES[1])});
    }
  });
}
"""

# The counts that must come back to their level after each cycle, in the order printed.
COUNTS = ["x_windows", "web_processes", "descriptors", "windows", "toplevels", "web_views",
          "web_contexts", "popups", "listeners", "held_answers", "documents"]


def descriptor_targets(pid):
    """What the open file descriptors of process `pid` refer to (a path, "socket:[inode]",
    "pipe:[inode]", "anon_inode:..."), sorted."""
    found = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            found.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return sorted(found)


def pss_of_tree_kib(pid):
    return sum(harness.pss_kib(p) for p in harness.process_tree(pid))


class RequestLog:
    """The development server's request log, read on from where the last read ended (it only
    grows: the server appends, also after a restart)."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.probes = []

    def read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        # A line still being written has no newline yet; it is read next time.
        complete = data[:data.rfind(b"\n") + 1]
        self.offset += len(complete)
        for line in complete.splitlines():
            request = json.loads(line)
            if request["path"] == "/__probe":
                self.probes.append(json.loads(request["body"]))

    def count(self, event, **facts):
        self.read()
        return sum(1 for p in self.probes
                   if p.get("event") == event and all(p.get(k) == v for k, v in facts.items()))

    def last(self, event):
        self.read()
        return next(p for p in reversed(self.probes) if p.get("event") == event)

    def wait_for_more(self, before, event, timeout=STEP_TIMEOUT, **facts):
        """Waits until more than `before` probes `event` (with `facts`) have come."""
        wait_until(lambda: self.count(event, **facts) > before, timeout,
                   f"probe {event} {facts} number {before + 1}")


class DayOfUse:
    """Runs the day's cycles against `shell` (started from CENSUS_SHELL on `desktop`)."""

    def __init__(self, desktop, shell, kill_every=5, unreachable_at=None):
        self.desktop = desktop
        self.shell = shell
        self.kill_every = kill_every
        self.unreachable_at = unreachable_at
        self.log = RequestLog(desktop.request_log)
        self.downloads = os.path.join(desktop.dir, "home", "Downloads")
        self.sections_opened = 0
        self.census_lines = 0
        self.census_pipe = None

    @staticmethod
    def prepare(desktop):
        """Sets the desktop up before the shell starts: the page script, file printing and the
        census shell's pipe. Returns the environment to start CENSUS_SHELL with."""
        desktop.set_page_script(PAGE_SCRIPT)
        with_file_printing(desktop)
        requests = os.path.join(desktop.dir, CENSUS_REQUESTS)
        os.mkfifo(requests)
        return {"TARMEL_CENSUS_REQUESTS": requests}

    def close(self):
        if self.census_pipe is not None:
            os.close(self.census_pipe)
            self.census_pipe = None

    def wait_for_dashboard(self):
        """Waits for the signed-in start; returns the shell's idle figures."""
        wait_until(lambda: self.log.count("load", path="/erp") > 0, START_TIMEOUT,
                   "the dashboard after signing in")
        self.main = self.shell.window(timeout=START_TIMEOUT)
        return self.settled()

    # --- the steps of a cycle ----------------------------------------------------------------

    def activate_main(self):
        self.desktop.x("xdotool", "windowactivate", "--sync", self.main)

    def choose(self, submenu, position, path):
        """Picks the item at `position` of `submenu` from the keyboard (F10, Right, Down,
        Return) and waits for the main window's load of `path`. The keys go out one at a time
        while the main window is active, and the page's load says that they reached the item."""
        before = self.log.count("load", path=path)
        self.activate_main()
        keys = ["F10"] + ["Right"] * SUBMENUS.index(submenu) + ["Down"] * position + ["Return"]
        self.shell.keys(*keys, window=self.main)
        self.log.wait_for_more(before, "load", path=path)

    def open_sections(self):
        for _ in range(SECTIONS_PER_CYCLE):
            submenu, position, _, path = SECTIONS[self.sections_opened % len(SECTIONS)]
            self.sections_opened += 1
            self.choose(submenu, position, path)

    def page_key(self, key):
        self.activate_main()
        self.shell.keys(key, window=self.main)

    def wait_for_window(self, title):
        return wait_until(lambda: self.desktop.titled(title), STEP_TIMEOUT,
                          f"the window {title!r}")[-1]

    def wait_until_gone(self, title):
        wait_until(lambda: not self.desktop.titled(title), STEP_TIMEOUT,
                   f"the window {title!r} to close")

    def close_by_window_manager(self, window):
        """Closes `window` as its title bar's close button does."""
        self.desktop.x("wmctrl", "-i", "-c", window)

    def receipt(self):
        self.page_key("F9")
        receipt = self.wait_for_window(RECEIPT_TITLE)
        self.desktop.x("xdotool", "windowactivate", "--sync", receipt)
        self.shell.keys("Escape", window=receipt)
        self.wait_until_gone(RECEIPT_TITLE)

    def label(self):
        self.page_key("F7")
        self.shell.cancel_the_one_print_dialog()
        self.close_by_window_manager(self.wait_for_window(LABEL_TITLE))
        self.wait_until_gone(LABEL_TITLE)

    def exports(self):
        return [n for n in (os.listdir(self.downloads) if os.path.isdir(self.downloads) else [])
                if n.startswith(EXPORT_PREFIX) and n.endswith(".csv")]

    def export(self):
        before = len(self.exports())
        self.page_key("F4")
        wait_until(lambda: len(self.exports()) > before, STEP_TIMEOUT, "the export saved")

    def private_window(self):
        before = self.log.count("private-opened")
        self.page_key("F2")
        self.log.wait_for_more(before, "private-opened")
        opened = self.log.last("private-opened")
        if opened != {"event": "private-opened", "first": {"ok": None},
                      "second": {"ok": None}, "path": opened.get("path")}:
            raise AssertionError(f"the private windows were not opened: {opened}")
        replacement = self.wait_for_window(PRIVATE_TITLES[1])
        self.wait_until_gone(PRIVATE_TITLES[0])
        self.close_by_window_manager(replacement)
        self.wait_until_gone(PRIVATE_TITLES[1])

    def zoom(self):
        for key in ZOOM_KEYS:
            before = self.log.count("zoom-seen")
            self.page_key(key)
            self.log.wait_for_more(before, "zoom-seen")

    def lose_the_web_process(self):
        """Kills the main window's web process; the shell loads the page again."""
        before = self.log.count("load")
        self.shell.kill_web_processes()
        self.log.wait_for_more(before, "load")

    def lose_the_erp(self):
        """Stops the ERP's server and opens the dashboard: the shell's page about the
        unreachable ERP shows. The server comes back, and the page's button ("Erneut
        versuchen", which has the focus) loads the dashboard."""
        self.desktop.stop_server()
        self.activate_main()
        keys = ["F10"] + ["Right"] * SUBMENUS.index("Auswertung") + ["Down", "Return"]
        self.shell.keys(*keys, window=self.main)
        self.shell.wait_for_own_page()
        before = self.log.count("load", path="/erp")
        self.desktop.start_server()
        self.page_key("Return")
        self.log.wait_for_more(before, "load", path="/erp")

    def cycle(self, number):
        """Cycle `number` (from 1) of the day."""
        self.open_sections()
        self.receipt()
        self.label()
        self.export()
        self.private_window()
        self.zoom()
        if self.kill_every and number % self.kill_every == 0:
            self.lose_the_web_process()
        if number == self.unreachable_at:
            self.lose_the_erp()

    # --- the counts ----------------------------------------------------------------------------

    def census(self):
        """The shell's census line, asked for through its pipe: {name: count}."""
        wanted = self.census_lines + 1
        if self.census_pipe is None:
            path = os.path.join(self.desktop.dir, CENSUS_REQUESTS)

            def opened():
                if self.shell.process.poll() is not None:
                    raise AssertionError("the shell ended; it wrote:\n" + self.shell.stderr_text())
                try:
                    return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
                except OSError as error:
                    if error.errno == errno.ENXIO:  # the shell does not read it yet
                        return None
                    raise
            self.census_pipe = wait_until(opened, 20, "the shell to read its census pipe")
        os.write(self.census_pipe, b"census\n")

        def line():
            lines = [text for text in self.shell.stderr_text().splitlines()
                     if text.startswith(CENSUS_LINE_START)]
            return lines[wanted - 1] if len(lines) >= wanted else None
        text = wait_until(line, 20, "the shell's census line")
        self.census_lines = wanted
        return {name: int(value) for name, value in
                (pair.split("=") for pair in text[len(CENSUS_LINE_START):].split())}

    def counts(self):
        pid = self.shell.process.pid
        targets = descriptor_targets(pid)
        figures = {
            "x_windows": len(self.desktop.x("xdotool", "search", "--pid", str(pid),
                                            check=False).split()),
            "web_processes": len(harness.web_processes(pid)),
            "descriptors": len(targets),
        }
        figures.update(self.census())
        return figures

    def settled(self, level=None):
        """The counts once they hold still (two readings a quiet period apart agree) or, with
        `level`, once they equal it; after SETTLE_TIMEOUT, the last reading. With the PSS of the
        shell's process tree and of its own process, in KiB."""
        deadline = time.monotonic() + SETTLE_TIMEOUT
        previous = None
        while True:
            current = self.counts()
            if level is not None and all(current[n] == level[n] for n in COUNTS):
                break
            if level is None and current == previous:
                break
            if time.monotonic() > deadline:
                break
            previous = current
            time.sleep(QUIET_PERIOD)
        pid = self.shell.process.pid
        current["descriptor_targets"] = descriptor_targets(pid)
        current["pss_kib"] = pss_of_tree_kib(pid)
        current["shell_pss_kib"] = harness.pss_kib(pid)
        return current


# --- figures -----------------------------------------------------------------------------------

def slope_per_100(values):
    """The least-squares slope of `values` (one per cycle) per 100 cycles."""
    n = len(values)
    if n < 2:
        return 0.0
    mean_x, mean_y = (n - 1) / 2, sum(values) / n
    spread = sum((x - mean_x) ** 2 for x in range(n))
    return 100 * sum((x - mean_x) * (y - mean_y) for x, y in enumerate(values)) / spread


def off_level(records, warmup):
    """{count: [(cycle, value)]} of every count that differs, after warm-up, from its level (its
    value at the end of warm-up)."""
    level = records[warmup - 1]
    found = {}
    for number, record in enumerate(records[warmup:], start=warmup + 1):
        for name in COUNTS:
            if record[name] != level[name]:
                found.setdefault(name, []).append((number, record[name]))
    return found


def curve_table(records, idle, every):
    """The table of every `every`-th cycle's figures (and the last)."""
    head = f"{'cycle':>6} {'PSS MiB':>8} {'UI MiB':>7} " + " ".join(f"{n[:9]:>9}" for n in COUNTS)
    rows = [head, f"{'idle':>6} {idle['pss_kib'] / 1024:8.1f} {idle['shell_pss_kib'] / 1024:7.1f} "
            + " ".join(f"{idle[n]:>9}" for n in COUNTS)]
    for number, record in enumerate(records, start=1):
        if number % every == 0 or number == len(records) or number == 1:
            rows.append(f"{number:>6} {record['pss_kib'] / 1024:8.1f} "
                        f"{record['shell_pss_kib'] / 1024:7.1f} "
                        + " ".join(f"{record[n]:>9}" for n in COUNTS))
    return "\n".join(rows)


def summary(records, idle, warmup):
    """Levels after warm-up, what left them, and the memory slopes."""
    after = records[warmup - 1:]
    level = records[warmup - 1]
    lines = ["levels after warm-up (cycle %d on): " % warmup
             + ", ".join(f"{n} {level[n]}" for n in COUNTS)]
    for name, cycles in off_level(records, warmup).items():
        lines.append(f"  {name} left its level {level[name]} in {len(cycles)} cycles: "
                     f"{cycles[:10]}")
        if name == "descriptors":
            # By kind: a socket or pipe of the same kind under another inode is no change.
            def kinds(targets):
                return collections.Counter(re.sub(r"\[\d+\]", "", t) for t in targets)
            first = kinds(records[cycles[0][0] - 1]["descriptor_targets"])
            before = kinds(level["descriptor_targets"])
            lines.append(f"    descriptors then: {dict(first - before)} more, "
                         f"{dict(before - first)} fewer")
    for key, what in (("pss_kib", "process tree"), ("shell_pss_kib", "UI process")):
        slope = slope_per_100([r[key] for r in after])
        lines.append(f"PSS of the {what}: idle {idle[key] / 1024:.1f} MiB, at warm-up's end "
                     f"{level[key] / 1024:.1f} MiB, last {after[-1][key] / 1024:.1f} MiB; slope "
                     f"after warm-up {slope / 1024:+.2f} MiB per 100 cycles "
                     f"({100 * slope / idle[key]:+.2f} % of idle)")
    return "\n".join(lines)
