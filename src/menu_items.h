// The items of the application menu and what each does to the main window: one table that
// both the menu tree (app_menu.cpp) and the routing of activations (menu_event.cpp) read.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarmel {

// Either navigate the main window to a route path of the ERP, or print its page.
struct MenuAction {
  enum class Kind { Navigate, Print };
  Kind kind;
  std::string_view path;  // Navigate only: begins with "/erp"

  static constexpr MenuAction navigate(std::string_view path) { return {Kind::Navigate, path}; }
  static constexpr MenuAction print() { return {Kind::Print, {}}; }
};

// Evaluated in the main window's page for a Print action.
inline constexpr std::string_view PRINT_SCRIPT = "window.print()";

// A clickable item of the menu. Its id reaches the menu-event handler on activation.
struct MenuItem {
  std::string_view id;
  std::string_view label;
  std::string_view accelerator;      // empty: none
  std::optional<MenuAction> action;  // none: the item does nothing
};

// Every command item, in the order the menu shows them. The routes of the rows with an
// action are the menu's routing table; "aktualisieren" has none.
inline constexpr std::array<MenuItem, 17> MENU_ITEMS{{
    {"neue_bestellung", "Neue Bestellung", "", MenuAction::navigate("/erp/bestellungen")},
    {"neues_rezept", "Neues Rezept", "", MenuAction::navigate("/erp/rezepte")},
    {"drucken", "Drucken…", "CmdOrCtrl+P", MenuAction::print()},
    {"abmelden", "Abmelden", "", MenuAction::navigate("/erp/login")},
    {"patienten", "Patienten & Kunden", "", MenuAction::navigate("/erp/patienten")},
    {"lieferanten", "Lieferanten", "", MenuAction::navigate("/erp/lieferanten")},
    {"bestellungen", "Bestellungen", "", MenuAction::navigate("/erp/bestellungen")},
    {"rezepte", "Rezepte", "", MenuAction::navigate("/erp/rezepte")},
    {"abrechnung", "Abrechnung", "", MenuAction::navigate("/erp/abrechnung")},
    {"artikelstamm", "Artikelstamm", "", MenuAction::navigate("/erp/artikel")},
    {"lager", "Lager & Chargen", "", MenuAction::navigate("/erp/lager")},
    {"dashboard", "Dashboard", "", MenuAction::navigate("/erp")},
    {"umsatz", "Umsatzberichte", "", MenuAction::navigate("/erp/reporting")},
    {"datev", "DATEV-Export", "", MenuAction::navigate("/erp/abrechnung")},
    {"stammdaten", "Stammdaten", "", MenuAction::navigate("/erp/einstellungen")},
    {"benutzer", "Benutzer & Rollen", "", MenuAction::navigate("/erp/benutzer")},
    {"aktualisieren", "Auf Updates prüfen", "", std::nullopt},
}};

// The row whose id equals `item_id` byte for byte, if any.
const MenuItem* find_menu_item(std::string_view item_id);

// The action of the row whose id equals `item_id` byte for byte, if it has one.
std::optional<MenuAction> find_menu_action(std::string_view item_id);

}  // namespace tarmel
