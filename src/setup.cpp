#include "src/setup.h"

#include "src/app_menu.h"
#include "src/main_window.h"
#include "src/menu_event.h"
#include "src/tray.h"

namespace tarmel {

Result<void> setup_shell(platform::WindowShell& shell) {
  if (auto window = create_main_window(shell); !window) return window;
#ifdef TARMEL_TEST_REFUSE_MAIN_WINDOW
  // Only in the test build that proves a set-up failing once the main window exists ends the
  // process without ever showing it.
  return Error{"the set-up fails after the main window exists in this test build"};
#endif
  platform::MenuBar menu = build_app_menu();
  if (auto installed = shell.install_app_menu(menu); !installed) return installed;
  shell.set_menu_event_handler(handle_menu_event);
  return create_tray_entry(shell);
}

}  // namespace tarmel
