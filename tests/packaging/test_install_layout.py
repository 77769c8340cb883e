"""An install into a staging folder holds the executable, the launcher, the theme icons at
every size, the AppStream metadata and the package documents, and nothing else."""

import os
import shutil
import subprocess
import tempfile
import unittest

from install_layout import (DESKTOP_ENTRY, EXECUTABLE, EXPECTED_FILES, ICON_SIZES, desktop_entry,
                            png_size, theme_icon)


class InstallLayoutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="tarmel-stage-")
        subprocess.run([os.environ["TARMEL_CMAKE"], "--install", os.environ["TARMEL_BUILD_DIR"],
                        "--prefix", cls.prefix], check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_installs_exactly_the_expected_files(self):
        found = {os.path.relpath(os.path.join(folder, name), self.prefix)
                 for folder, _, names in os.walk(self.prefix) for name in names}
        self.assertEqual(found, EXPECTED_FILES)

    def test_modes_are_those_of_an_installed_program(self):
        for relative in EXPECTED_FILES:
            mode = os.stat(self.path(relative)).st_mode & 0o777
            self.assertEqual(mode, 0o755 if relative == EXECUTABLE else 0o644, relative)

    def test_each_theme_icon_has_the_size_its_folder_names(self):
        for size in ICON_SIZES:
            self.assertEqual(png_size(self.path(theme_icon(size))), (size, size), size)

    def test_launcher_starts_the_installed_executable_and_shows_the_installed_icon(self):
        entry = desktop_entry(self.path(DESKTOP_ENTRY))
        self.assertEqual(os.path.join("bin", entry["Exec"]), EXECUTABLE)
        for size in ICON_SIZES:
            icon = f"share/icons/hicolor/{size}x{size}/apps/{entry['Icon']}.png"
            self.assertTrue(os.path.isfile(self.path(icon)), icon)

if __name__ == "__main__":
    unittest.main()
