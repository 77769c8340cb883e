/*
 * Routes an activated menu id to the main window through its MENU_ITEMS row, which either prints
 * the page or navigates it.
 */
#include "src/menu_event.h"

#include "src/erp_address.h"
#include "src/main_window.h"
#include "src/menu_items.h"

namespace tarmel {

const MenuItem* find_menu_item(std::string_view item_id) {
  for (const MenuItem& item : MENU_ITEMS) {
    if (item.id == item_id) return &item;
  }
  return nullptr;
}

std::optional<MenuAction> find_menu_action(std::string_view item_id) {
  const MenuItem* item = find_menu_item(item_id);
  // An unknown id and a row without an action, such as "aktualisieren", both give nullopt.
  return item ? item->action : std::nullopt;
}

void handle_menu_event(platform::WindowShell& shell, std::string_view item_id) {
  if (!shell.has_window(MAIN_WINDOW_LABEL)) return;
  std::optional<MenuAction> action = find_menu_action(item_id);
  if (!action) return;
  if (action->kind == MenuAction::Kind::Print) {
    (void)shell.evaluate_script(MAIN_WINDOW_LABEL, PRINT_SCRIPT);
    return;
  }
  // The table holds only route paths, so "dashboard" with "/erp" becomes ERP_ORIGIN followed by
  // "/erp".
  auto address = erp_address(action->path);
  if (!address) return;
  (void)shell.navigate(MAIN_WINDOW_LABEL, *address);
}

}  // namespace tarmel
