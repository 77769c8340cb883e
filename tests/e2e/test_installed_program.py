"""The program as installed: started from a staging install on a desktop that sees the
installed data, it opens the login page, its window carries the class that its launcher
names, and its tray entry shows the installed theme icon."""

import configparser
import os
import shutil
import subprocess
import tempfile
import unittest

from gi.repository import Gio

import test_tray  # its watcher helpers; imported as a module so its tests stay its own
from harness import Desktop, ShellTestCase, needs

LAUNCHER = "share/applications/de.tarmel.erp.desktop"


class InstalledDesktop(Desktop):
    """A desktop whose programs also look for data (icon themes) in `data_dir`."""

    def __init__(self, data_dir):
        self.data_dir = data_dir
        super().__init__()

    def env(self, **extra):
        return super().env(XDG_DATA_DIRS=f"{self.data_dir}:/usr/share", **extra)


class InstalledProgramTest(ShellTestCase):
    start_watcher = test_tray.TrayTest.start_watcher
    registered_item = test_tray.TrayTest.registered_item
    item_property = test_tray.TrayTest.item_property

    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="tarmel-stage-")
        self.addCleanup(shutil.rmtree, self.prefix, True)
        subprocess.run([os.environ["TARMEL_CMAKE"], "--install", os.environ["TARMEL_BUILD_DIR"],
                        "--prefix", self.prefix], check=True, stdout=subprocess.DEVNULL)
        launcher = configparser.ConfigParser(interpolation=None)
        launcher.optionxform = str
        launcher.read(os.path.join(self.prefix, LAUNCHER), encoding="utf-8")
        self.launcher = launcher["Desktop Entry"]
        self.desktop = InstalledDesktop(os.path.join(self.prefix, "share"))
        self.addCleanup(self.desktop.close)

    def tray_item(self):
        self.item = self.registered_item()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.desktop.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def test_opens_the_login_page_under_its_launchers_class_and_icon(self):
        self.start_watcher()
        shell = self.start_shell(os.path.join(self.prefix, "bin", self.launcher["Exec"]))
        self.desktop.wait_for_probe("load", path="/erp/login")
        wm_class = self.launcher["StartupWMClass"]
        self.assertEqual(self.desktop.x("xprop", "-id", shell.window(), "WM_CLASS"),
                         f'WM_CLASS(STRING) = "{wm_class}", "{wm_class}"')
        self.tray_item()
        self.assertEqual(self.item_property("IconName"), self.launcher["Icon"])

    @needs(not any(os.path.exists(f"{prefix}/share/icons/hicolor/16x16/apps/de.tarmel.erp.png")
                   for prefix in ("/usr", "/usr/local")),
           "the program's icons are installed on this machine (in /usr or /usr/local), so the "
           "tray would find them; remove the installed package")
    def test_without_installed_icons_the_tray_offers_its_built_in_pixels(self):
        self.desktop.data_dir = os.path.join(self.prefix, "nothing-installed")
        self.start_watcher()
        self.start_shell(os.path.join(self.prefix, "bin", self.launcher["Exec"]))
        self.desktop.wait_for_probe("load", path="/erp/login")
        self.tray_item()
        self.assertEqual(self.item_property("IconName"), "")
        [(width, height, argb)] = self.item_property("IconPixmap")
        self.assertEqual((width, height, len(argb)), (16, 16, 16 * 16 * 4))


if __name__ == "__main__":
    unittest.main()
