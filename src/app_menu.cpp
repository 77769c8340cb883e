/*
 * Expands a fixed layout of ids into the platform's menu tree. The layout alone decides grouping
 * and order, while labels and accelerators come from the MENU_ITEMS row that entry() looks up by
 * id. Each call to build_app_menu() returns a fresh tree by value; only the layout is kept between
 * calls.
 */
#include "src/app_menu.h"

#include <string>
#include <vector>

#include "src/menu_items.h"

namespace tarmel {
namespace {

using platform::CommandItem;
using platform::MenuEntry;
using platform::QuitItem;
using platform::Separator;
using platform::Submenu;

// An entry of a submenu's layout: the id of a row of MENU_ITEMS, or one of these two.
constexpr std::string_view SEPARATOR = "-";
constexpr std::string_view QUIT = "quit";
// The menu service's own quit entry: it never reaches the menu-event handler.
constexpr std::string_view QUIT_LABEL = "Beenden";

struct SubmenuLayout {
  const char* title;
  std::vector<std::string_view> entries;
};

const std::vector<SubmenuLayout>& menu_layout() {
  static const std::vector<SubmenuLayout> layout = {
      {"Datei",
       {"neue_bestellung", "neues_rezept", SEPARATOR, "drucken", SEPARATOR, "abmelden", QUIT}},
      {"Adressen", {"patienten", "lieferanten"}},
      {"Belege", {"bestellungen", "rezepte", "abrechnung"}},
      {"Artikel", {"artikelstamm", "lager"}},
      {"Auswertung", {"dashboard", "umsatz", "datev"}},
      {"Einstellungen", {"stammdaten", "benutzer", SEPARATOR, "aktualisieren"}},
  };
  return layout;
}

MenuEntry entry(std::string_view name) {
  if (name == SEPARATOR) return Separator{};
  if (name == QUIT) return QuitItem{std::string(QUIT_LABEL)};
  // Any name other than the two markers has to be the id of a MENU_ITEMS row, because the lookup
  // gives null for an unknown id. A new layout entry therefore needs its row first.
  const MenuItem& item = *find_menu_item(name);
  CommandItem command{std::string(item.id), std::string(item.label), true, std::nullopt};
  // An empty accelerator means none and leaves the optional unset; "drucken" passes on
  // "CmdOrCtrl+P".
  if (!item.accelerator.empty()) command.accelerator = std::string(item.accelerator);
  return command;
}

}  // namespace

platform::MenuBar build_app_menu() {
  platform::MenuBar bar;
  for (const SubmenuLayout& submenu : menu_layout()) {
    Submenu built{submenu.title, true, {}};
    for (std::string_view name : submenu.entries) built.entries.push_back(entry(name));
    bar.submenus.push_back(std::move(built));
  }
  return bar;
}

}  // namespace tarmel
