/*
 * Flattens the menu bar into text rows to compare the whole tree with a written list, then holds
 * the bar, the MENU_ITEMS table and the demo pages against each other. Apart from the update item,
 * an id must be both in the bar and among the table's actions. A navigation path must have a demo
 * page, the login path aside.
 */
#include "src/app_menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "src/menu_items.h"
#include "tools/dev-erp-server/demo_pages.h"

namespace tarmel {
namespace {

// One row per entry: submenu title, then "item <id> <label> [<accelerator>]", "separator"
// or "quit <label>".
std::vector<std::string> rows(const platform::MenuBar& bar) {
  std::vector<std::string> out;
  for (const platform::Submenu& submenu : bar.submenus) {
    // The expected list has no such suffix, so a submenu or item that becomes disabled fails the
    // comparison.
    out.push_back(submenu.title + (submenu.enabled ? "" : " (disabled)"));
    for (const platform::MenuEntry& entry : submenu.entries) {
      if (const auto* item = std::get_if<platform::CommandItem>(&entry)) {
        std::string row = "  item " + item->id + " " + item->label;
        if (item->accelerator) row += " [" + *item->accelerator + "]";
        if (!item->enabled) row += " (disabled)";
        out.push_back(row);
      } else if (const auto* quit = std::get_if<platform::QuitItem>(&entry)) {
        out.push_back("  quit " + quit->label);
      } else {
        // Whatever is neither a command nor a quit item lands here, so a further kind of entry
        // would also read as a separator.
        out.push_back("  separator");
      }
    }
  }
  return out;
}

TEST(AppMenu, HasTheGermanTreeInDisplayOrder) {
  const std::vector<std::string> expected{
      "Datei",
      "  item neue_bestellung Neue Bestellung",
      "  item neues_rezept Neues Rezept",
      "  separator",
      "  item drucken Drucken… [CmdOrCtrl+P]",
      "  separator",
      "  item abmelden Abmelden",
      "  quit Beenden",
      "Adressen",
      "  item patienten Patienten & Kunden",
      "  item lieferanten Lieferanten",
      "Belege",
      "  item bestellungen Bestellungen",
      "  item rezepte Rezepte",
      "  item abrechnung Abrechnung",
      "Artikel",
      "  item artikelstamm Artikelstamm",
      "  item lager Lager & Chargen",
      "Auswertung",
      "  item dashboard Dashboard",
      "  item umsatz Umsatzberichte",
      "  item datev DATEV-Export",
      "Einstellungen",
      "  item stammdaten Stammdaten",
      "  item benutzer Benutzer & Rollen",
      "  separator",
      "  item aktualisieren Auf Updates prüfen",
  };
  EXPECT_EQ(rows(build_app_menu()), expected);
}

// Comparing sets finds an id missing on either side but not one used twice, as a set keeps one
// copy. A double entry in the bar shows up in the display order test instead.
TEST(AppMenu, EveryCommandItemButUpdatesHasARouteAndEveryRouteAnItem) {
  std::set<std::string> item_ids;
  for (const auto& submenu : build_app_menu().submenus)
    for (const auto& entry : submenu.entries)
      if (const auto* item = std::get_if<platform::CommandItem>(&entry)) item_ids.insert(item->id);
  std::set<std::string> routed;
  for (const MenuItem& item : MENU_ITEMS)
    if (item.action) routed.emplace(item.id);
  // This item has no action in the table. If it gained one, the sets would differ the other way
  // round and this line would have to go.
  item_ids.erase("aktualisieren");
  EXPECT_EQ(item_ids, routed);
}

TEST(AppMenu, DevelopmentServerServesEveryRoute) {
  for (const MenuItem& item : MENU_ITEMS) {
    const auto& action = item.action;
    if (!action || action->kind != MenuAction::Kind::Navigate || action->path == "/erp/login")
      continue;
    EXPECT_TRUE(dev_erp::section_page(action->path, {})) << item.id << " " << action->path;
  }
}

}  // namespace
}  // namespace tarmel
