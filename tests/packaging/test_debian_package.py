"""The Debian package that CPack builds: named after package, version and architecture, it
holds the install layout under /usr, depends on the libraries that the binary links, and
passes lintian without errors (its warnings are printed)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from install_layout import EXPECTED_FILES, PACKAGE_NAME, VERSION


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True, check=True).stdout


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tarmel-deb-")
        built = subprocess.run([os.environ["TARMEL_CPACK"], "--config",
                                os.environ["TARMEL_CPACK_CONFIG"], "-B", cls.dir],
                               capture_output=True, text=True)
        if built.returncode != 0:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + built.stdout + built.stderr)
        architecture = run("dpkg", "--print-architecture").strip()
        cls.deb = os.path.join(cls.dir, f"{PACKAGE_NAME}_{VERSION}_{architecture}.deb")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_holds_the_install_layout_under_usr(self):
        files = {line.split()[-1] for line in run("dpkg-deb", "--contents", self.deb).splitlines()
                 if line.startswith("-")}
        self.assertEqual(files, {"./usr/" + relative for relative in EXPECTED_FILES})

    def test_depends_on_the_libraries_the_binary_links_and_the_german_dictionary(self):
        depends = [d.strip().split()[0]
                   for d in run("dpkg-deb", "--field", self.deb, "Depends").split(",")]
        for library in ("libc6", "libstdc++6", "libgtk-3-0", "libwebkit2gtk-4.1-0",
                        "libbrotli1", "libidn2-0", "hunspell-de-de"):
            self.assertIn(library, depends)

    def test_lintian_reports_no_errors(self):
        result = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True,
                                text=True)
        print(result.stdout, file=sys.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("\nE: ", "\n" + result.stdout)


if __name__ == "__main__":
    unittest.main()
