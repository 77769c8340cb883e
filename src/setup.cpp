/*
 * Puts the shell's window, menu and tray entry in place one after another. A failing step returns
 * its error at once, and nothing already created is undone here.
 */
#include "src/setup.h"

#include "src/app_menu.h"
#include "src/main_window.h"
#include "src/menu_event.h"
#include "src/tray.h"

namespace tarmel {

Result<void> setup_shell(platform::WindowShell& shell, const ShellConfig& config) {
  if (auto window = create_main_window(shell, config); !window) return window;
  platform::MenuBar menu = build_app_menu();
  if (auto installed = shell.install_app_menu(menu); !installed) return installed;
  shell.set_menu_event_handler(handle_menu_event);
  return create_tray_entry(shell, config);
}

}  // namespace tarmel
