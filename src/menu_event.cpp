#include "src/menu_event.h"

#include "src/erp_address.h"
#include "src/main_window.h"
#include "src/menu_routes.h"

namespace tarmel {

std::optional<MenuAction> find_menu_action(std::string_view item_id) {
  for (const auto& [id, action] : MENU_ROUTES) {
    if (id == item_id) return action;
  }
  return std::nullopt;
}

void handle_menu_event(platform::WindowShell& shell, std::string_view item_id) {
  if (!shell.has_window(MAIN_WINDOW_LABEL)) return;
  std::optional<MenuAction> action = find_menu_action(item_id);
  if (!action) return;
  if (action->kind == MenuAction::Kind::Print) {
    (void)shell.evaluate_script(MAIN_WINDOW_LABEL, PRINT_SCRIPT);
    return;
  }
  auto address = erp_address(action->path);
  if (!address) return;
  (void)shell.navigate(MAIN_WINDOW_LABEL, *address);
}

}  // namespace tarmel
