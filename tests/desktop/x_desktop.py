"""A desktop of the tests' own: an X server (Xvfb) with a small window manager (openbox) and,
where asked, a private session bus, each started per desktop in a folder of its own. The Linux
end-to-end tests (tests/e2e/harness.py) and the Wine tests (tests/win32/wine_desktop.py) build
their desktops on it."""

import os
import subprocess
import tempfile
import time

# How long the window manager gets to manage the screen, each of its three tries.
WINDOW_MANAGER_TIMEOUT = 30
# How long an X client (xdotool, wmctrl, ...) may run.
X_CLIENT_TIMEOUT = 30


def wait_until(condition, timeout, what):
    """The first true value of `condition()`, asked every tenth of a second; fails naming
    `what` when `timeout` seconds pass without one."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def stop_process(process):
    """Ends a child process: politely first, then for good after five seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class XDesktop:
    """Xvfb and openbox on a screen of `screen` ("<width>x<height>"). What the desktop's
    programs write goes to files in `dir`, one per program name. A subclass fills the folder
    in _prepare_folder() and starts more in _start()."""

    def __init__(self, screen="1920x1200", prefix="tarmel-desktop-"):
        self.screen = screen
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.processes = []
        self.outputs = []
        try:
            self._prepare_folder()
            self._start()
        except BaseException:
            self.close()
            raise

    def _prepare_folder(self):
        """Runs before anything starts; the plain desktop needs nothing there."""

    def _start(self):
        self.start_x_server()
        self.start_window_manager()

    def start_x_server(self):
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24",
                     "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()

    def start_session_bus(self):
        """Starts a session bus of this desktop's own; bus_address names it. The services that
        it starts on demand get this desktop's environment."""
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, text=True, env=self.env())
        self.bus_address = bus.stdout.readline().strip()

    def start_window_manager(self):
        """Starts openbox and waits until it manages the screen. One that ends, or does not
        manage the screen in its time, is started again, twice at most; a failure shows what
        the attempts wrote."""
        def managing():
            if window_manager.poll() is not None:
                return "ended"
            return subprocess.run(["wmctrl", "-m"], env=self.env(),
                                  capture_output=True).returncode == 0
        for _ in range(3):
            window_manager = self._spawn(["openbox", "--sm-disable"], env=self.env())
            try:
                if wait_until(managing, WINDOW_MANAGER_TIMEOUT, "the window manager") is True:
                    return
            except AssertionError:
                pass
            stop_process(window_manager)
        with open(os.path.join(self.dir, "openbox.out"), errors="replace") as output:
            raise AssertionError("the window manager did not start; it wrote:\n" + output.read())

    def _spawn(self, argv, **kwargs):
        """Starts a program that lives as long as the desktop; close() ends it."""
        if "stdout" not in kwargs:
            output = open(os.path.join(self.dir, os.path.basename(argv[0]) + ".out"), "a")
            self.outputs.append(output)
            kwargs["stdout"] = output
        kwargs.setdefault("stderr", subprocess.STDOUT)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def env(self, **extra):
        """The environment of the desktop's programs; `extra` adds to or replaces it, and a
        name given None is left out, as if the desktop had never set it."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": getattr(self, "display", ""),
            "HOME": os.environ.get("HOME", self.dir),
            "LANG": "C.UTF-8",
        }
        env.update(extra)
        return {name: value for name, value in env.items() if value is not None}

    def x(self, *argv, check=True):
        """Runs an X client (xdotool, wmctrl, ...) on this desktop; returns its output."""
        result = subprocess.run(list(argv), env=self.env(), capture_output=True, text=True,
                                timeout=X_CLIENT_TIMEOUT)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} failed: {result.stderr}")
        return result.stdout.strip()

    def screenshot(self, path):
        """Saves the whole screen to `path` (for looking at, not for asserting)."""
        self.x("import", "-window", "root", path)

    def close(self):
        """Ends the desktop's programs, the last started first."""
        for process in reversed(self.processes):
            stop_process(process)
            if process.stdout:
                process.stdout.close()
        for output in self.outputs:
            output.close()
