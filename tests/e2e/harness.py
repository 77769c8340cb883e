"""Runs the real shell as a person would meet it: on its own X server with a small window
manager, a private session bus and the development ERP server, each started per test."""

import functools
import json
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import time
import unittest
import urllib.parse

# The X desktop that these tests share with the Wine tests, from its folder beside this one.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "desktop"))
from x_desktop import XDesktop, stop_process, wait_until  # noqa: E402

SHELL = os.environ["TARMEL_SHELL"]
REFUSING_SHELL = os.environ["TARMEL_REFUSING_SHELL"]
DEV_SERVER = os.environ["TARMEL_DEV_SERVER"]
ERP_ORIGIN = os.environ["TARMEL_ERP_ORIGIN"]
# The test build with test grants, and the https side of the development server (optional).
TEST_GRANTS_SHELL = os.environ.get("TARMEL_TEST_GRANTS_SHELL")
TLS_CERT = os.environ.get("TARMEL_TEST_TLS_CERT")
TLS_KEY = os.environ.get("TARMEL_TEST_TLS_KEY")
TLS_PORT = os.environ.get("TARMEL_TEST_TLS_PORT")
# The development server over https, when the test build's certificate is there.
TLS_ORIGIN = f"https://localhost:{TLS_PORT}" if TLS_PORT else None

# Set by ctest: there a test that cannot run is a failure that says why, not a skip that
# passes quietly.
UNDER_CTEST = os.environ.get("TARMEL_E2E_UNDER_CTEST") == "1"


def needs(condition, reason):
    """Decorates a test or test class that runs only where `condition` holds. Run by hand it is
    skipped otherwise; under ctest it fails with `reason`."""
    if condition:
        return lambda test: test
    if not UNDER_CTEST:
        return unittest.skip(reason)

    def failing(test):
        message = f"this test cannot run here: {reason}"
        if isinstance(test, type):
            def set_up(self):
                self.fail(message)
            test.setUp = set_up
            return test

        @functools.wraps(test)
        def fail(self, *args, **kwargs):
            self.fail(message)
        return fail
    return failing


# The background of the shell's own pages, which their shared style sheet gives them (an
# unstyled page's is transparent).
SHELL_PAGE_BACKGROUND = "rgb(245, 244, 242)"

USER_AGENT = ("Mozilla/5.0 (Tarmel Desktop) AppleWebKit/537.36 (KHTML, like Gecko) "
              "TarmelDesktop/1.0")
APP_TITLE = "Tarmel ERP"
# What follows the title of a window that shows a page of another origin than the ERP's, before
# that page's host.
FOREIGN_PAGE_TITLE = " \u2013 fremde Seite: "


# Defines report(facts) for page scripts: facts go to the server's probe log with the path.
PAGE_SCRIPT_PRELUDE = """
function report(facts) {
  facts.path = location.pathname;
  return fetch('/__probe', {method: 'POST', headers: {'Content-Type': 'application/json'},
                            body: JSON.stringify(facts)});
}
"""


# A line GLib's default log handler writes for a message of level warning or critical (or the
# fatal error): "(prog:PID): Gtk-WARNING **: ...", "GLib-GObject-CRITICAL **: ...",
# "** (prog:PID): WARNING **: ..." for a message without a domain. Each one is a fault.
TOOLKIT_WARNING = re.compile(r"(?:^|[\s:])(?:[\w.+-]+-)?(?:WARNING|CRITICAL|ERROR) \*\*")


def toolkit_warnings(text, allowed=()):
    """The lines of `text` that are GLib warnings or criticals, less those that contain one of
    the `allowed` strings."""
    return [line for line in text.splitlines()
            if TOOLKIT_WARNING.search(line) and not any(a in line for a in allowed)]


# How long nothing more may arrive before a count of events counts as exact.
QUIET_PERIOD = 1.5
# The toolkit's print dialog, and the file its "print to file" writes by default: German, as the
# shell asks the toolkit and the engine for German texts.
PRINT_DIALOG_TITLE = "Drucken"
PRINTED_FILE_NAME = "Ausgabe.pdf"
# The background (RGB) of a selected row in a list of the toolkit's default theme, and how many
# pixels of a screen row it fills at least (a list's row is wider than that; nothing else in the
# print dialog is drawn in that colour over so many pixels of a row).
SELECTED_ROW_COLOUR = (53, 132, 228)
SELECTED_ROW_MIN_WIDTH = 200


# How many times a menu walk presses one key before it gives up on finding its target (more
# than any submenu has entries), and how long each key's effect may take to show.
MENU_KEY_LIMIT = 12
MENU_STATE_TIMEOUT = 30
# How long xdotool keeps a key's press and its keyboard map (milliseconds).
KEY_MAP_DELAY_MS = "60"
# How long a dialog's list gets to show the row that Down selected before Down is pressed again.
ROW_SELECTION_TIMEOUT = 5


# The engine's first start in a fresh profile can take long on a loaded two-core machine; a
# wait that guards start-up gets this long before it counts as a failure.
START_TIMEOUT = 90


def ppm_pixels(ppm):
    """(width, height, pixel bytes) of a binary 8-bit PPM image."""
    # The header: magic, width, height and maximum value, each followed by one blank.
    fields, end = [], 0
    for _ in range(4):
        while ppm[end:end + 1].isspace():
            end += 1
        start = end
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[start:end])
    assert fields[0] == b"P6" and fields[3] == b"255", f"not an 8-bit PPM image: {fields}"
    return int(fields[1]), int(fields[2]), ppm[end + 1:]


def pixels_of_colour(ppm, colour):
    """About how many pixels of a binary 8-bit PPM image have exactly `colour` (its bytes found
    anywhere in the pixel data)."""
    return ppm_pixels(ppm)[2].count(bytes(colour))


def rows_of_colour(ppm, colour, least):
    """About how many rows of a binary 8-bit PPM image have at least `least` pixels of
    `colour` (its bytes found anywhere in the row's data)."""
    width, height, pixels = ppm_pixels(ppm)
    wanted = bytes(colour)
    return sum(pixels[3 * width * y:3 * width * (y + 1)].count(wanted) >= least
               for y in range(height))


def process_tree(pid):
    """The pid and the pids of all its descendants (the engine's web and network processes)."""
    tree, queue = [], [pid]
    while queue:
        current = queue.pop()
        tree.append(current)
        try:
            for task in os.listdir(f"/proc/{current}/task"):
                with open(f"/proc/{current}/task/{task}/children") as children:
                    queue += [int(c) for c in children.read().split()]
        except OSError:
            pass
    return tree


def pss_kib(pid):
    """The proportional set size of process `pid` in KiB (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_processes(pid):
    """The engine's web processes among the descendants of `pid`."""
    found = []
    for child in process_tree(pid)[1:]:
        try:
            with open(f"/proc/{child}/comm") as comm:
                if comm.read().strip().startswith("WebKitWebProces"):
                    found.append(child)
        except OSError:
            pass
    return found


class Desktop(XDesktop):
    """Xvfb, openbox, a private session bus and the development ERP server. `screen` is the
    X screen's size, "<width>x<height>"."""

    def __init__(self, screen="1920x1200"):
        super().__init__(screen, prefix="tarmel-e2e-")

    def _prepare_folder(self):
        self.request_log = os.path.join(self.dir, "requests.jsonl")
        self.data_home = os.path.join(self.dir, "data")
        # Script text that every served page carries; see set_page_script().
        self.page_script = os.path.join(self.dir, "page-script.js")
        self._install_opener_stand_in()

    def _install_opener_stand_in(self):
        """Puts a recording stand-in for the desktop's opener (xdg-open) first on the PATH that
        the shell gets: it opens nothing and notes each call's arguments on a line of its own.
        See opened()."""
        self.bin_dir = os.path.join(self.dir, "bin")
        self.opener_record = os.path.join(self.dir, "opened.txt")
        os.makedirs(self.bin_dir)
        stand_in = os.path.join(self.bin_dir, "xdg-open")
        with open(stand_in, "w") as script:
            script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> "
                         + shlex.quote(self.opener_record) + "\n")
        os.chmod(stand_in, 0o755)

    def opened(self):
        """What the shell has handed to the desktop's opener so far, one entry per call."""
        if not os.path.exists(self.opener_record):
            return []
        with open(self.opener_record, encoding="utf-8") as record:
            return record.read().splitlines()

    def _start(self):
        self.start_x_server()
        # The services that the session bus starts on demand (the accessibility bus, say) get
        # this desktop's home: their files stay in its folder, and close() finds them.
        self.start_session_bus()
        self.start_window_manager()
        self.start_server()

    def start_server(self):
        """Starts the development ERP server (again) and waits until it listens."""
        port = urllib.parse.urlsplit(ERP_ORIGIN).port or 80
        argv = [DEV_SERVER, "--port", str(port), "--log", self.request_log,
                "--test-probes", "--test-script", self.page_script]
        if TLS_PORT:
            argv += ["--tls-port", TLS_PORT, "--tls-cert", TLS_CERT, "--tls-key", TLS_KEY]
        server_output = os.path.join(self.dir, os.path.basename(DEV_SERVER) + ".out")
        if os.path.exists(server_output):
            os.remove(server_output)
        server = self._spawn(argv)
        self.server = server

        # The server prints its "listening" line once it has bound every port. Waiting for
        # the port to answer instead would let another program on it (a second test run on
        # this machine) answer the shell, and the test would see none of its requests.
        def listening():
            with open(server_output, errors="replace") as output:
                text = output.read()
            if "listening on http://localhost:" in text:
                return True
            if server.poll() is not None:
                raise AssertionError(f"the development ERP server could not listen on port "
                                     f"{port} (is it taken?); it wrote:\n{text}")
            return False
        wait_until(listening, 10, "the development ERP server's listening line")

    def stop_server(self):
        """Stops the development ERP server: its port answers no more."""
        stop_process(self.server)

    def _stop_leftovers(self):
        """Ends what this desktop's programs left running on their own (a service that the
        session bus started, say): every process whose environment names this desktop's
        home."""
        marker = f"\0HOME={os.path.join(self.dir, 'home')}\0".encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if marker in b"\0" + environ.read():
                        os.kill(int(entry), signal.SIGKILL)
            except OSError:
                pass

    def env(self, **extra):
        return super().env(**{
            "PATH": self.bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "DBUS_SESSION_BUS_ADDRESS": getattr(self, "bus_address", ""),
            "HOME": os.path.join(self.dir, "home"),
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            # The test desktop has no accessibility service. Left alone, WebKit's web processes
            # ask the session bus for the accessibility bus, which it launches on demand, and
            # print a warning when that bus cannot be reached in time; an empty address tells
            # them not to connect at all.
            "WEBKIT_A11Y_BUS_ADDRESS": "",
            # WebKit's sandbox cannot start inside the test container.
            "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1",
            **extra})

    def titled(self, title):
        """The X ids of the visible windows titled `title` exactly."""
        return self.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$",
                      check=False).split()

    def window_geometry(self, window):
        """(x, y, width, height) of X window `window` on the screen: its client area, and
        the window manager's frame around it (title bar and borders) as the manager states it
        in _NET_FRAME_EXTENTS."""
        info = dict(line.strip().split(": ", 1) for line in self.x(
            "xwininfo", "-id", window).splitlines() if ": " in line)
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        width, height = int(info["Width"]), int(info["Height"])
        extents = self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS").partition("=")[2]
        left, right, top, bottom = (int(n) for n in extents.split(",")) if extents else (0,) * 4
        return (x - left, y - top, width + left + right, height + top + bottom)

    def pixel(self, window, x, y):
        """The colour (red, green, blue) that X window `window` shows at (`x`, `y`) of its
        area; negative coordinates count from its right and bottom edges."""
        geometry = dict(line.split("=", 1) for line in self.x(
            "xdotool", "getwindowgeometry", "--shell", window).splitlines())
        x, y = x % int(geometry["WIDTH"]), y % int(geometry["HEIGHT"])
        text = self.x("import", "-window", window, "-crop", f"1x1+{x}+{y}", "-depth", "8",
                      "txt:-")
        return tuple(int(n) for n in re.search(r"\((\d+),(\d+),(\d+)", text).groups())

    def spy(self, prop, window=None):
        """Records every value that X property `prop` of `window` (the root window unless
        given) takes from now on, as `xprop -spy` prints them; returns a function that reads
        the record so far. A check over the record sees a change however briefly it held."""
        record = os.path.join(self.dir, f"spy-{time.monotonic_ns()}.txt")
        where = ["-id", window] if window else ["-root"]
        with open(record, "w") as output:
            self._spawn(["xprop", "-spy", *where, prop], env=self.env(), stdout=output)

        def read():
            with open(record, errors="replace") as text:
                return text.read()
        # xprop prints the value it finds first: from then on it reports every change.
        wait_until(read, 10, f"xprop to watch {prop}")
        return read

    def start_accessibility_bus(self):
        """Starts the accessibility bus of this desktop's session and waits until the session
        bus names it. Started here, not on demand by the session bus, its socket lies in this
        desktop's folder and it ends with the desktop. A desktop starts it once; later calls
        find it running."""
        runtime = os.path.join(self.dir, "runtime")
        if getattr(self, "accessibility_runtime", None) == runtime:
            return
        self.accessibility_runtime = runtime
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    env=self.env(XDG_RUNTIME_DIR=runtime))

        def owned():
            # Asked of the session bus itself: a call to org.a11y.Bus before the launcher owns
            # the name would make the session bus start one of its own (D-Bus activation),
            # with another runtime folder, which then keeps the name.
            return "boolean true" in subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.a11y.Bus"], env=self.env(), capture_output=True, text=True).stdout

        def named():
            return owned() and subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env(),
                capture_output=True, text=True).stdout.count(runtime) == 1
        wait_until(named, 30, "the accessibility bus")

    def accessible_press(self, pid, name):
        """Presses the button `name` that the windows of process `pid` show, through the
        accessibility bus (see accessible_texts); fails when there is none."""
        result = subprocess.run(
            [sys.executable, os.path.join(os.path.dirname(__file__), "accessible_press.py"),
             str(pid), name], env=self.env(), capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"no button {name!r} to press: {result.stderr}")

    def accessible_texts(self, pid):
        """What the windows of process `pid` show now, as the accessibility bus tells it: a
        list of {"role", "name", "selected"} of each element on the screen that has a name. The desktop's
        accessibility bus must run (start_accessibility_bus) and the process with the
        toolkit's accessibility bridge: a shell started with NO_AT_BRIDGE=None (which the test
        desktop otherwise sets)."""
        result = subprocess.run(
            [sys.executable, os.path.join(os.path.dirname(__file__), "accessible_texts.py"),
             str(pid)], env=self.env(), capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"reading the accessible texts failed: {result.stderr}")
        return json.loads(result.stdout)

    def requests(self):
        if not os.path.exists(self.request_log):
            return []
        with open(self.request_log, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def page_requests(self):
        """GET requests for pages, without the probes' reports."""
        return [r for r in self.requests() if r["method"] == "GET"]

    def probes(self, event=None):
        """Reports of the pages, each with the Cookie header its request carried under
        "request_cookies"."""
        found = [dict(json.loads(r["body"]), request_cookies=r["cookies"])
                 for r in self.requests() if r["path"] == "/__probe"]
        return [p for p in found if event is None or p["event"] == event]

    def wait_for_probe(self, event, count=1, timeout=20, **facts):
        def matching():
            found = [p for p in self.probes(event)
                     if all(p.get(k) == v for k, v in facts.items())]
            return found if len(found) >= count else None
        return wait_until(matching, timeout, f"probe {event} {facts}")[count - 1]

    def wait_for_exactly(self, event, count, timeout=20, **facts):
        """Waits for `count` matching probes, then for a quiet period: a count is exact, so a
        late extra one fails as a missing one does. Returns the probes."""
        self.wait_for_probe(event, count, timeout, **facts)
        time.sleep(QUIET_PERIOD)
        found = [p for p in self.probes(event) if all(p.get(k) == v for k, v in facts.items())]
        if len(found) != count:
            raise AssertionError(f"expected exactly {count} probes {event} {facts}, "
                                 f"got {len(found)}: {found}")
        return found

    def window_image(self, window):
        """What `window` shows now, as a binary 8-bit PPM image."""
        return subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                              env=self.env(), capture_output=True, check=True,
                              timeout=30).stdout

    def set_page_script(self, text):
        """Every page served from now on runs `text` (after the probe script, which defines
        nothing global). `report(facts)` is available to it and posts to the probe log."""
        with open(self.page_script, "w", encoding="utf-8") as script:
            script.write(PAGE_SCRIPT_PRELUDE + text)

    def close(self):
        super().close()
        self._stop_leftovers()
        shutil.rmtree(self.dir, ignore_errors=True)


class Shell:
    """One run of the shell executable on a desktop."""

    def __init__(self, desktop, executable=SHELL, **env):
        self.desktop = desktop
        self.output_path = os.path.join(desktop.dir, f"shell-{time.monotonic_ns()}.out")
        self.output = open(self.output_path, "w")
        # Warning lines a test provokes on purpose; see allow_warning().
        self.allowed_warnings = []
        # Reads the menu bar's state through the accessibility bus; see menu_state().
        self.menu_reader = None
        self.process = subprocess.Popen([executable], env=desktop.env(**env), stdout=self.output,
                                        stderr=subprocess.STDOUT)

    def window(self, timeout=20):
        """The X id of the visible main window, once it is mapped (also while it shows a
        foreign page, which its title names)."""
        def find():
            found = self.desktop.x("xdotool", "search", "--onlyvisible", "--name",
                                   f"^{APP_TITLE}({FOREIGN_PAGE_TITLE}.*)?$",
                                   check=False).split()
            return found[-1] if found else None
        return wait_until(find, timeout, "the main window")

    def visible_windows(self):
        """The X ids of this shell's visible windows."""
        return self.desktop.x("xdotool", "search", "--onlyvisible", "--pid",
                              str(self.process.pid), check=False).split()

    def cancel_the_one_print_dialog(self):
        """Waits for the print dialog, checks that it is the only one, cancels it and checks
        that no other follows."""
        dialogs = wait_until(lambda: self.desktop.titled(PRINT_DIALOG_TITLE), 30,
                             "the print dialog")
        if len(dialogs) != 1:
            raise AssertionError(f"more than one print dialog: {dialogs}")
        self.keys("Escape", window=dialogs[0])
        wait_until(lambda: not self.desktop.titled(PRINT_DIALOG_TITLE), 10,
                   "the print dialog to close")
        time.sleep(QUIET_PERIOD)
        if self.desktop.titled(PRINT_DIALOG_TITLE):
            raise AssertionError("a second print dialog")

    def wait_for_own_page(self):
        """Waits until the main window shows one of the shell's own pages: their background
        (SHELL_PAGE_BACKGROUND) fills the window's bottom-left corner, where the ERP's pages
        show theirs. It shows while the server is down and the page cannot report it yet."""
        background = tuple(int(n) for n in re.findall(r"\d+", SHELL_PAGE_BACKGROUND))
        window = self.window()
        wait_until(lambda: self.desktop.pixel(window, 4, -4) == background, 30,
                   "the shell's page in the main window")

    def kill_web_processes(self):
        """Kills the engine's web processes of this shell (there is one at least)."""
        for pid in wait_until(lambda: web_processes(self.process.pid), 20, "a web process"):
            os.kill(pid, signal.SIGKILL)

    def keys(self, *keys, window=None):
        """Types `keys` into `window` (the main window unless given), one at a time. Keys go to
        whatever has the focus, so each is sent only once that window is the active one."""
        target = window or self.window()
        for key in keys:
            self.key(key, target)

    def key(self, key, window):
        """Sends `key` once `window` is the active window; fails at once when the window is
        gone."""
        def active():
            if subprocess.run(["xdotool", "getwindowname", window], env=self.desktop.env(),
                              capture_output=True, timeout=30).returncode != 0:
                raise AssertionError(f"window {window} is gone before the key {key}")
            return self.desktop.x("xdotool", "getactivewindow", check=False) == window
        wait_until(active, 10, f"window {window} to be active before the key {key}")
        # A key that the keyboard map lacks (ö) is typed through a key code that xdotool maps
        # to it for the keystroke and back after it; with xdotool's default delay (12 ms) the
        # notice's Alt+Ö went lost once on a loaded machine.
        self.desktop.x("xdotool", "key", "--delay", KEY_MAP_DELAY_MS, key)

    def choose(self, submenu, item, window=None):
        """Picks `item` of `submenu` in the menu bar of `window` (the main window unless given)
        from the keyboard, as a person would: F10 opens the menu bar, Right moves to the next
        submenu and Down to the next item until the accessibility bus names the wanted ones
        selected, and Return activates the item. Each key waits for the state the one before
        it made, so a key the shell handles late is never counted twice or lost, and goes out
        only while the window is there and active. The shell must run with the accessibility
        bridge (started with accessible=True). Returns how often each arrow key was pressed:
        {"Right": n, "Down": m}."""
        target = window or self.window()
        title = self.desktop.x("xdotool", "getwindowname", target)
        self.key("F10", target)
        state = self.menu_state(title, changed_from={"submenu": None, "open": False,
                                                     "item": None})
        presses = {"Right": 0, "Down": 0}
        for key, wanted, field in (("Right", submenu, "submenu"), ("Down", item, "item")):
            # Submenus and items wrap around: a full turn without the wanted one fails.
            while state[field] != wanted:
                if presses[key] == MENU_KEY_LIMIT:
                    raise AssertionError(f"no {field} {wanted!r} in the menu bar of {title}: "
                                         f"{state}")
                self.key(key, target)
                presses[key] += 1
                state = self.menu_state(title, changed_from=state)
        self.key("Return", target)
        return presses

    def select_first_row(self, dialog):
        """Selects the first row of the list that has the focus in `dialog` (the print dialog's
        list of printers) with Down, and waits until the dialog shows a selected row. A Down
        that came before the list had its row does nothing, so Down is pressed again after
        each wait without one, up to MENU_KEY_LIMIT times (in a list of one row, a second
        Down keeps the row). The dialog is read from the screen: with the accessibility
        bridge, the toolkit's print dialog prints criticals."""
        def selected():
            return rows_of_colour(self.desktop.window_image(dialog), SELECTED_ROW_COLOUR,
                                  SELECTED_ROW_MIN_WIDTH) > 0
        for _ in range(MENU_KEY_LIMIT):
            if selected():
                return
            self.key("Down", dialog)
            try:
                wait_until(selected, ROW_SELECTION_TIMEOUT, "a selected row")
                return
            except AssertionError:
                pass
        raise AssertionError(f"no row of window {dialog} selected after "
                             f"{MENU_KEY_LIMIT} times Down")

    def menu_state(self, title, changed_from):
        """The state of the menu bar of the window titled `title` once it differs from
        `changed_from` with a submenu open: {"submenu", "open", "item"}. Read by one
        accessible_menu.py per shell, started at the first walk."""
        if self.menu_reader is None:
            self.menu_reader = subprocess.Popen(
                [sys.executable, os.path.join(os.path.dirname(__file__), "accessible_menu.py"),
                 str(self.process.pid), "--timeout", str(MENU_STATE_TIMEOUT)],
                env=self.desktop.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                text=True)
        self.menu_reader.stdin.write(json.dumps({"title": title,
                                                 "changed_from": changed_from}) + "\n")
        self.menu_reader.stdin.flush()
        ready, _, _ = select.select([self.menu_reader.stdout], [], [], MENU_STATE_TIMEOUT + 30)
        answer = json.loads(self.menu_reader.stdout.readline() or "null") if ready else None
        if not answer or not answer["ok"]:
            raise AssertionError(f"the menu bar of {title} did not change from {changed_from}: "
                                 f"{answer}")
        return answer["state"]

    def wait(self, timeout=20):
        return self.process.wait(timeout)

    def allow_warning(self, text):
        """A test that provokes a GLib warning on purpose names (part of) its line here; any
        other warning or critical still fails the test."""
        self.allowed_warnings.append(text)

    def stop(self):
        if self.menu_reader is not None:
            self.menu_reader.stdin.close()
            stop_process(self.menu_reader)
            self.menu_reader.stdout.close()
            self.menu_reader = None
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.output.closed:
            self.output.close()

    def warnings(self):
        """The GLib warnings and criticals this run printed that no test allowed."""
        return toolkit_warnings(self.stderr_text(), self.allowed_warnings)

    def stderr_text(self):
        if not self.output.closed:
            self.output.flush()
        with open(self.output_path, encoding="utf-8", errors="replace") as output:
            return output.read()


class ShellTestCase(unittest.TestCase):
    """A fresh desktop per test, its screen SCREEN in size; shells started with start_shell()
    are stopped at the end."""

    SCREEN = "1920x1200"

    def setUp(self):
        self.desktop = Desktop(self.SCREEN)
        self.addCleanup(self.desktop.close)

    def start_shell(self, executable=SHELL, accessible=False, **env):
        """Starts a shell on this test's desktop; `env` adds to or replaces its environment,
        and a name given None is left out of it. An `accessible` shell runs with the toolkit's
        accessibility bridge on this desktop's accessibility bus: the tests can read its
        windows (accessible_texts) and walk its menus (Shell.choose)."""
        if accessible:
            self.desktop.start_accessibility_bus()
            env["NO_AT_BRIDGE"] = None
        shell = Shell(self.desktop, executable, **env)
        self.addCleanup(self.stop_and_check_shell, shell)
        return shell

    def stop_and_check_shell(self, shell):
        """Stops the shell; a GLib warning or critical it printed fails the test."""
        shell.stop()
        found = shell.warnings()
        if found:
            self.fail("the shell printed GLib warnings or criticals:\n" + "\n".join(found))

    def start_on_login_page(self, executable=SHELL, accessible=False, **env):
        shell = self.start_shell(executable, accessible, **env)
        try:
            self.desktop.wait_for_probe("load", path="/erp/login", timeout=START_TIMEOUT)
            shell.window(timeout=START_TIMEOUT)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the shell wrote:\n{shell.stderr_text()}\n"
                                 f"requests: {self.desktop.requests()}") from None
        return shell
