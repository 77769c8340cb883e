"""Runs Windows programs of the build under Wine on an X server of their own (Xvfb) with a
small window manager (openbox), driven by xdotool as a person would. Every run uses the build
tree's Wine prefix, prepared once by prepare_wine_prefix.sh."""

import os
import subprocess
import tempfile
import time

WINE_PREFIX = os.environ["WINEPREFIX"]
START_TIMEOUT = 60


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def stop_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class WineDesktop:
    """Xvfb and openbox; programs started here run under Wine on that display."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tarmel-wine-")
        self.processes = []
        self.outputs = []
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24",
                     "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()
        self._start_window_manager()

    def _start_window_manager(self):
        """Starts openbox and waits until it manages the screen; one that ends or does not
        manage the screen in its time is started again, twice at most."""
        for _ in range(3):
            window_manager = self._spawn(["openbox", "--sm-disable"], env=self.env())

            def managing():
                if window_manager.poll() is not None:
                    return "ended"
                return subprocess.run(["wmctrl", "-m"], env=self.env(),
                                      capture_output=True).returncode == 0
            try:
                if wait_until(managing, START_TIMEOUT / 3, "the window manager") is True:
                    return
            except AssertionError:
                pass
            stop_process(window_manager)
        with open(os.path.join(self.dir, "openbox.out"), errors="replace") as output:
            raise AssertionError("the window manager did not start; it wrote:\n" + output.read())

    def _spawn(self, argv, **kwargs):
        if "stdout" not in kwargs:
            output = open(os.path.join(self.dir, os.path.basename(argv[0]) + ".out"), "a")
            self.outputs.append(output)
            kwargs["stdout"] = output
        kwargs.setdefault("stderr", subprocess.STDOUT)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def env(self):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": getattr(self, "display", ""),
            "HOME": os.environ.get("HOME", self.dir),
            "LANG": "C.UTF-8",
            "WINEPREFIX": WINE_PREFIX,
            "WINEDEBUG": "-all",
            # No installer prompts for Wine's .NET and HTML engines; no launchers written into
            # the user's desktop menus for shortcuts that installers create.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        }

    def x(self, *argv, check=True):
        """Runs an X client (xdotool, wmctrl, ...) on this display; returns its output."""
        result = subprocess.run(list(argv), env=self.env(), capture_output=True, text=True,
                                timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} failed: {result.stderr}")
        return result.stdout.strip()

    def wine(self, *argv):
        """Runs a console program under Wine to its end; returns (status, standard output)."""
        result = subprocess.run(["wine", *argv], env=self.env(), capture_output=True,
                                text=True, timeout=60)
        return result.returncode, result.stdout.strip()

    def start(self, executable, stderr_path, extra_env=None):
        """Starts a program under Wine; `extra_env` adds variables for it (for example the
        switches of a test's stand-in DLL)."""
        env = self.env()
        env.update(extra_env or {})
        with open(stderr_path, "w") as stderr:
            return self._spawn(["wine", executable], env=env,
                               stdout=subprocess.DEVNULL, stderr=stderr)

    def screenshot(self, path):
        self.x("import", "-window", "root", path)

    def close(self):
        # The prefix's wineserver outlives the programs; it ends here, before the X server.
        subprocess.run(["wineserver", "-k"], env=self.env(), capture_output=True)
        for process in reversed(self.processes):
            stop_process(process)
        subprocess.run(["wineserver", "-w"], env=self.env(), capture_output=True)
        for output in self.outputs:
            output.close()
