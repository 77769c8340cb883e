"""The menu bar driven from the keyboard: F10 opens "Datei", Right moves to the next
submenu, Down walks its items (separators are skipped), Return activates. The walk waits for
each key's effect on the accessibility bus (Shell.choose)."""

import time
import unittest

from harness import APP_TITLE, QUIET_PERIOD, ShellTestCase

SUBMENUS = ["Datei", "Adressen", "Belege", "Artikel", "Auswertung", "Einstellungen"]

# (submenu, position among its items, label, the page the main window requests)
NAVIGATING_ITEMS = [
    ("Datei", 1, "Neue Bestellung", "/erp/bestellungen"),
    ("Datei", 2, "Neues Rezept", "/erp/rezepte"),
    ("Adressen", 1, "Patienten & Kunden", "/erp/patienten"),
    ("Adressen", 2, "Lieferanten", "/erp/lieferanten"),
    ("Belege", 1, "Bestellungen", "/erp/bestellungen"),
    ("Belege", 2, "Rezepte", "/erp/rezepte"),
    ("Belege", 3, "Abrechnung", "/erp/abrechnung"),
    ("Artikel", 1, "Artikelstamm", "/erp/artikel"),
    ("Artikel", 2, "Lager & Chargen", "/erp/lager"),
    ("Auswertung", 1, "Dashboard", "/erp"),
    ("Auswertung", 2, "Umsatzberichte", "/erp/reporting"),
    ("Auswertung", 3, "DATEV-Export", "/erp/abrechnung"),
    ("Einstellungen", 1, "Stammdaten", "/erp/einstellungen"),
    ("Einstellungen", 2, "Benutzer & Rollen", "/erp/benutzer"),
    ("Datei", 4, "Abmelden", "/erp/login"),
]
PRINT = ("Datei", 3, "Drucken…")
CHECK_FOR_UPDATES = ("Einstellungen", 3, "Auf Updates prüfen")
QUIT = ("Datei", 5, "Beenden")
# The item that most other tests pick: it loads the ERP's "/erp".
DASHBOARD = ("Auswertung", "Dashboard")
DATEV_EXPORT = ("Auswertung", "DATEV-Export")


def arrow_keys(submenu, position):
    """The arrow keys that reach the item at `position` of `submenu` after F10."""
    return {"Right": SUBMENUS.index(submenu), "Down": position}


class AppMenuTest(ShellTestCase):
    def choose(self, shell, submenu, position, label):
        """Picks the item; it sits at `position` of `submenu`, as the arrow keys show."""
        self.assertEqual(shell.choose(submenu, label), arrow_keys(submenu, position))

    def test_every_item_navigates_the_main_window_to_its_route(self):
        shell = self.start_on_login_page(accessible=True)
        expected = ["/erp/login"]
        for submenu, position, label, path in NAVIGATING_ITEMS:
            with self.subTest(label):
                self.choose(shell, submenu, position, label)
                expected.append(path)
                self.desktop.wait_for_probe("load", count=expected.count(path), path=path)
            if label == "Rezepte":
                # "Auf Updates prüfen" does nothing: the next page request is the next item's.
                self.choose(shell, *CHECK_FOR_UPDATES)
        time.sleep(QUIET_PERIOD)  # a late extra load would escape a list read at once
        self.assertEqual([r["path"] for r in self.desktop.page_requests()], expected)

    def test_print_item_and_ctrl_p_run_window_print(self):
        shell = self.start_on_login_page(accessible=True)
        self.choose(shell, *PRINT)
        self.desktop.wait_for_exactly("print", 1)
        shell.keys("ctrl+p")
        self.desktop.wait_for_exactly("print", 2)

    def test_beenden_ends_the_process_with_status_0(self):
        shell = self.start_on_login_page(accessible=True)
        self.choose(shell, *QUIT)
        self.assertEqual(shell.wait(), 0)


if __name__ == "__main__":
    unittest.main()
