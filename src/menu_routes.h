// What each item of the application menu does to the main window.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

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

// Menu item id -> action, in the order the items are built. "aktualisieren" has no row.
inline constexpr std::array<std::pair<std::string_view, MenuAction>, 16> MENU_ROUTES{{
    {"neue_bestellung", MenuAction::navigate("/erp/bestellungen")},
    {"neues_rezept", MenuAction::navigate("/erp/rezepte")},
    {"drucken", MenuAction::print()},
    {"abmelden", MenuAction::navigate("/erp/login")},
    {"patienten", MenuAction::navigate("/erp/patienten")},
    {"lieferanten", MenuAction::navigate("/erp/lieferanten")},
    {"bestellungen", MenuAction::navigate("/erp/bestellungen")},
    {"rezepte", MenuAction::navigate("/erp/rezepte")},
    {"abrechnung", MenuAction::navigate("/erp/abrechnung")},
    {"artikelstamm", MenuAction::navigate("/erp/artikel")},
    {"lager", MenuAction::navigate("/erp/lager")},
    {"dashboard", MenuAction::navigate("/erp")},
    {"umsatz", MenuAction::navigate("/erp/reporting")},
    {"datev", MenuAction::navigate("/erp/abrechnung")},
    {"stammdaten", MenuAction::navigate("/erp/einstellungen")},
    {"benutzer", MenuAction::navigate("/erp/benutzer")},
}};

// The row whose id equals `item_id` byte for byte, if any.
std::optional<MenuAction> find_menu_action(std::string_view item_id);

}  // namespace tarmel
