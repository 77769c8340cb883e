#include "src/app_menu.h"

namespace tarmel {
namespace {

using platform::CommandItem;
using platform::QuitItem;
using platform::Separator;
using platform::Submenu;

CommandItem item(const char* id, const char* label) { return CommandItem{id, label, true, {}}; }

}  // namespace

platform::MenuBar build_app_menu() {
  return platform::MenuBar{{
      Submenu{"Datei",
              true,
              {item("neue_bestellung", "Neue Bestellung"), item("neues_rezept", "Neues Rezept"),
               Separator{}, CommandItem{"drucken", "Drucken…", true, "CmdOrCtrl+P"}, Separator{},
               item("abmelden", "Abmelden"), QuitItem{"Beenden"}}},
      Submenu{"Adressen",
              true,
              {item("patienten", "Patienten & Kunden"), item("lieferanten", "Lieferanten")}},
      Submenu{"Belege",
              true,
              {item("bestellungen", "Bestellungen"), item("rezepte", "Rezepte"),
               item("abrechnung", "Abrechnung")}},
      Submenu{"Artikel",
              true,
              {item("artikelstamm", "Artikelstamm"), item("lager", "Lager & Chargen")}},
      Submenu{"Auswertung",
              true,
              {item("dashboard", "Dashboard"), item("umsatz", "Umsatzberichte"),
               item("datev", "DATEV-Export")}},
      Submenu{"Einstellungen",
              true,
              {item("stammdaten", "Stammdaten"), item("benutzer", "Benutzer & Rollen"), Separator{},
               item("aktualisieren", "Auf Updates prüfen")}},
  }};
}

}  // namespace tarmel
