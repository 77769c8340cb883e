"""What the main window does with files: an export lands in the user's download folder under a
free name, the window's notice opens it with the desktop's opener, a PDF receipt is shown in
the window and printed from there, and a PDF sent as an attachment is saved like any file."""

import os
import subprocess
import time
import unittest
import urllib.request

import test_app_menu
from harness import (ERP_ORIGIN, PRINT_DIALOG_TITLE, PRINTED_FILE_NAME, QUIET_PERIOD, ShellTestCase,
                     pixels_of_colour, wait_until)

EXPORT = "EXTF_Buchungsstapel.csv"
EXPORT_PATH = "/erp/abrechnung/datev-export"
# Why a download fails whose folder cannot be made, as the notice says it.
DESTINATION_FAILURE = "Die Datei konnte im Download-Ordner nicht angelegt werden."
RECEIPT_PATH = "/erp/belege/R-88412.pdf"
RECEIPT_DOWNLOAD_PATH = "/erp/belege/R-88412/herunterladen"
# The menu item "DATEV-Export" opens the Abrechnung page, which links to the files.
DATEV_EXPORT_ITEM = test_app_menu.DATEV_EXPORT
# The receipt's band (RGB), drawn in a colour that no demo page uses.
RECEIPT_COLOUR = (204, 26, 153)

# The notice's buttons by their Alt keys: "Öffnen" and "Im Ordner anzeigen".
OPEN_KEY = "alt+odiaeresis"
SHOW_IN_FOLDER_KEY = "alt+o"

# Clicks the link `id` once the Abrechnung page has loaded.
CLICK_ON_ABRECHNUNG = """
if (location.pathname === '/erp/abrechnung')
  addEventListener('load', function () { document.getElementById('%s').click(); });
"""

# F8 on the login page goes on to the Abrechnung page (where no menu walk can be read).
LOGIN_OPENS_ABRECHNUNG = """
if (location.pathname === '/erp/login')
  addEventListener('keydown', function (e) {
    if (e.key === 'F8') location.assign('/erp/abrechnung');
  });
"""

# The first visit of the Abrechnung page starts one export; the second starts two at once,
# each in a hidden frame; the third one more.
ONE_EXPORT_THEN_TWO_AT_ONCE = """
if (location.pathname === '/erp/abrechnung') addEventListener('load', function () {
  var visit = Number(sessionStorage.getItem('visit') || 0) + 1;
  sessionStorage.setItem('visit', visit);
  if (visit !== 2) { document.getElementById('datev-export').click(); return; }
  for (var i = 0; i < 2; i++) {
    var frame = document.createElement('iframe');
    frame.hidden = true;
    frame.src = '%s';
    document.body.appendChild(frame);
  }
});
""" % EXPORT_PATH


def served(path):
    with urllib.request.urlopen(ERP_ORIGIN + path, timeout=10) as response:
        return response.read()


class DownloadsTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        home = os.path.join(self.desktop.dir, "home")
        self.downloads = os.path.join(home, "Downloads")
        # The user's download folder, named as the desktop's user-dirs tool names it. It does
        # not exist yet: the shell makes it.
        config = os.path.join(self.desktop.dir, "config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def wait_for_opened(self, count):
        wait_until(lambda: len(self.desktop.opened()) >= count, 20, f"{count} calls of the opener")
        time.sleep(QUIET_PERIOD)
        return self.desktop.opened()

    def wait_for_notice(self, shell, text):
        """Waits until the main window shows `text`; answers all that it shows then. The shell
        must run with the accessibility bridge."""
        def shown():
            texts = self.desktop.accessible_texts(shell.process.pid)
            return texts if any(element["name"] == text for element in texts) else None
        try:
            return wait_until(shown, 30, f"the notice {text!r}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the window shows "
                                 f"{self.desktop.accessible_texts(shell.process.pid)}") from None

    def saved(self):
        return sorted(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else []

    def wait_for_saved(self, name, content):
        path = os.path.join(self.downloads, name)

        def complete():
            if not os.path.exists(path):
                return False
            with open(path, "rb") as saved:
                return saved.read() == content
        wait_until(complete, 30, f"{name} in the download folder, complete; "
                                 f"the folder holds {self.saved()}")
        return path

    def screen_image(self):
        # The whole screen: a capture of the window alone misses what the engine draws.
        return subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.desktop.env(), capture_output=True, check=True,
                              timeout=20).stdout

    def test_exports_get_free_names_and_the_notice_opens_them(self):
        self.desktop.set_page_script(ONE_EXPORT_THEN_TWO_AT_ONCE)
        export = served(EXPORT_PATH)
        # With the toolkit's accessibility bridge, so that the test can read the notice.
        shell = self.start_on_login_page(accessible=True)

        shell.choose(*DATEV_EXPORT_ITEM)
        first = self.wait_for_saved(EXPORT, export)
        self.wait_for_notice(shell, f"{EXPORT} gespeichert")
        shell.keys(OPEN_KEY)
        self.assertEqual(self.wait_for_opened(1), [first])
        shell.keys(SHOW_IN_FOLDER_KEY)
        self.assertEqual(self.wait_for_opened(2), [first, self.downloads])

        # Two more at once: each gets a name of its own, and the first file stays as it was.
        shell.choose(*DATEV_EXPORT_ITEM)
        self.wait_for_saved("EXTF_Buchungsstapel (1).csv", export)
        self.wait_for_saved("EXTF_Buchungsstapel (2).csv", export)
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.saved(), sorted([EXPORT, "EXTF_Buchungsstapel (1).csv",
                                               "EXTF_Buchungsstapel (2).csv"]))
        with open(first, "rb") as kept:
            self.assertEqual(kept.read(), export)
        # One more, alone: the notice tells of it, the export that finished last.
        shell.choose(*DATEV_EXPORT_ITEM)
        last = self.wait_for_saved("EXTF_Buchungsstapel (3).csv", export)
        self.wait_for_notice(shell, "EXTF_Buchungsstapel (3).csv gespeichert")
        shell.keys(OPEN_KEY)
        self.assertEqual(self.wait_for_opened(3), [first, self.downloads, last])

    def test_a_download_that_cannot_be_saved_offers_nothing_to_open(self):
        # The download folder's place is taken by a file, so the folder cannot be made.
        os.makedirs(os.path.dirname(self.downloads))
        with open(self.downloads, "w") as blocking:
            blocking.write("kein Ordner")
        self.desktop.set_page_script(CLICK_ON_ABRECHNUNG % "datev-export")
        # With the toolkit's accessibility bridge, so that the test can read the notice.
        shell = self.start_on_login_page(accessible=True)
        shell.choose(*DATEV_EXPORT_ITEM)
        # The notice says why, and offers neither "Öffnen" nor "Im Ordner anzeigen".
        shown = self.wait_for_notice(
            shell, f"{EXPORT} konnte nicht gespeichert werden. {DESTINATION_FAILURE}")
        buttons = [text["name"] for text in shown if text["role"] == "push button"]
        self.assertNotIn("Öffnen", buttons, shown)
        self.assertNotIn("Im Ordner anzeigen", buttons, shown)
        shell.keys(OPEN_KEY)
        shell.keys(SHOW_IN_FOLDER_KEY)
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop.opened(), [])
        with open(self.downloads) as blocking:
            self.assertEqual(blocking.read(), "kein Ordner")

    def test_a_pdf_receipt_is_shown_in_the_window_and_printed_from_there(self):
        self.desktop.set_page_script(LOGIN_OPENS_ABRECHNUNG + CLICK_ON_ABRECHNUNG % "beleg")
        # The test desktop has no printing service: GTK's print dialog offers printing to a
        # file only, which it writes into the user's documents folder.
        config = os.path.join(self.desktop.dir, "config")
        os.makedirs(os.path.join(config, "gtk-3.0"))
        with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as settings:
            settings.write("[Settings]\ngtk-print-backends=file\n")
        documents = os.path.join(self.desktop.dir, "home", "Dokumente")
        os.makedirs(documents)
        with open(os.path.join(config, "user-dirs.dirs"), "a") as dirs:
            dirs.write('XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n')
        # Without the accessibility bridge: with it, GTK 3's accessible of the print dialog's
        # notebook prints criticals. So the menu cannot be walked by its state here: F8 takes
        # the login page to the Abrechnung page, and the dialog is read from the screen.
        shell = self.start_on_login_page()
        self.assertEqual(pixels_of_colour(self.screen_image(), RECEIPT_COLOUR), 0)
        shell.keys("F8")
        wait_until(lambda: pixels_of_colour(self.screen_image(), RECEIPT_COLOUR) > 100000, 90,
                   "the receipt's band on the screen")
        self.assertEqual(self.saved(), [])

        # The menu's print command prints the document the window shows.
        shell.keys("ctrl+p")
        dialog = wait_until(lambda: self.desktop.x("xdotool", "search", "--onlyvisible", "--name",
                                                   f"^{PRINT_DIALOG_TITLE}$",
                                                   check=False).split(), 30,
                            "the print dialog")[-1]
        # Down selects the one printer, "In Datei drucken" (print to file); Return prints. The
        # keys go to the dialog once it is the active window.
        self.desktop.x("xdotool", "windowactivate", "--sync", dialog)
        shell.select_first_row(dialog)
        shell.keys("Return", window=dialog)
        printed = os.path.join(documents, PRINTED_FILE_NAME)
        wait_until(lambda: os.path.exists(printed) and os.path.getsize(printed) > 1000, 60,
                   f"the printed file; the documents folder holds {os.listdir(documents)}")
        with open(printed, "rb") as output:
            self.assertEqual(output.read(5), b"%PDF-")
        self.assertEqual(self.saved(), [])

    def test_a_pdf_sent_as_an_attachment_is_saved(self):
        self.desktop.set_page_script(CLICK_ON_ABRECHNUNG % "beleg-herunterladen")
        shell = self.start_on_login_page(accessible=True)
        shell.choose(*DATEV_EXPORT_ITEM)
        self.wait_for_saved("Beleg_R-88412.pdf", served(RECEIPT_DOWNLOAD_PATH))
        self.assertEqual(pixels_of_colour(self.screen_image(), RECEIPT_COLOUR), 0)


if __name__ == "__main__":
    unittest.main()
