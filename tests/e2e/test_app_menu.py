"""The menu bar driven from the keyboard: F10 opens "Datei", Right moves to the next
submenu, Down walks its items (separators are skipped), Return activates."""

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
PRINT = ("Datei", 3)
CHECK_FOR_UPDATES = ("Einstellungen", 3)
QUIT = ("Datei", 5)


def menu_keys(submenu, position):
    return ["F10"] + ["Right"] * SUBMENUS.index(submenu) + ["Down"] * position + ["Return"]


class AppMenuTest(ShellTestCase):
    def test_every_item_navigates_the_main_window_to_its_route(self):
        shell = self.start_on_login_page()
        expected = ["/erp/login"]
        for submenu, position, label, path in NAVIGATING_ITEMS:
            with self.subTest(label):
                shell.keys(*menu_keys(submenu, position))
                expected.append(path)
                self.desktop.wait_for_probe("load", count=expected.count(path), path=path)
            if label == "Rezepte":
                # "Auf Updates prüfen" does nothing: the next page request is the next item's.
                shell.keys(*menu_keys(*CHECK_FOR_UPDATES))
        time.sleep(QUIET_PERIOD)  # a late extra load would escape a list read at once
        self.assertEqual([r["path"] for r in self.desktop.page_requests()], expected)

    def test_print_item_and_ctrl_p_run_window_print(self):
        shell = self.start_on_login_page()
        shell.keys(*menu_keys(*PRINT))
        self.desktop.wait_for_exactly("print", 1)
        shell.keys("ctrl+p")
        self.desktop.wait_for_exactly("print", 2)

    def test_beenden_ends_the_process_with_status_0(self):
        shell = self.start_on_login_page()
        shell.keys(*menu_keys(*QUIT))
        self.assertEqual(shell.wait(), 0)


if __name__ == "__main__":
    unittest.main()
