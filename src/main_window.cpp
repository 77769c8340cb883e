#include "src/main_window.h"

#include "src/app_identity.h"
#include "src/erp_address.h"

namespace tarmel {

Result<void> create_main_window(platform::WindowShell& shell) {
#ifdef TARMEL_TEST_REFUSE_MAIN_WINDOW
  // Only in the test build that proves a failing set-up ends the process without a window.
  return Error{"the main window is refused in this test build"};
#endif
  auto start = erp_address(LOGIN_PATH);
  if (!start) return start.error();
  platform::WindowDescription window;
  window.label = MAIN_WINDOW_LABEL;
  window.url = std::move(*start);
  window.title = APP_TITLE;
  window.user_agent = DESKTOP_USER_AGENT;
  window.inner_size = WINDOW_INNER_SIZE;
  window.min_inner_size = WINDOW_MIN_INNER_SIZE;
  window.decorations = true;
  window.centered = true;
  return shell.create_window(window);
}

}  // namespace tarmel
