"""Runs Windows programs of the build under Wine for the tests: a Wine prefix of the test's own
inside the build tree, a virtual display (Xvfb), no network (a namespace of its own where the
loopback device can be brought up), Wine's debug output off, and neither Mono nor Gecko nor the
desktop-menu builder (the shortcut test must not write launchers into the user's desktop)."""
import os
import shutil
import subprocess

WINE_OVERRIDES = 'mscoree,mshtml=;winemenubuilder.exe=d'


def wine_environment(prefix):
    env = dict(os.environ)
    env.update({
        'WINEPREFIX': prefix,
        'WINEDEBUG': '-all',
        'WINEDLLOVERRIDES': WINE_OVERRIDES,
        'WINEARCH': 'win64',
    })
    return env


def _isolated(command):
    """The command inside a network namespace of its own, where one can be made."""
    unshare = shutil.which('unshare')
    if unshare and subprocess.run([unshare, '-n', 'true'], capture_output=True).returncode == 0:
        return [unshare, '-n'] + command
    return command


def run_windows_program(prefix, arguments, timeout, extra_env=None):
    """Runs `wine arguments...` on a virtual display; returns the CompletedProcess."""
    env = wine_environment(prefix)
    if extra_env:
        env.update(extra_env)
    command = _isolated(['xvfb-run', '-a', '-s', '-screen 0 1920x1200x24', 'wine'] + arguments)
    return subprocess.run(command, env=env, capture_output=True, timeout=timeout)


def windows_path_in_prefix(prefix, relative):
    """The host path of a file under the prefix's C: drive."""
    return os.path.join(prefix, 'drive_c', *relative.split('/'))
