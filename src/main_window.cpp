#include "src/main_window.h"

#include "src/app_identity.h"
#include "src/erp_address.h"

namespace tarmel {

platform::WindowDescription shell_window(std::string label, std::string url, std::string title) {
  platform::WindowDescription window;
  window.label = std::move(label);
  window.url = std::move(url);
  window.title = std::move(title);
  window.user_agent = DESKTOP_USER_AGENT;
  window.inner_size = WINDOW_INNER_SIZE;
  window.min_inner_size = WINDOW_MIN_INNER_SIZE;
  window.decorations = true;
  window.centered = true;
  return window;
}

Result<void> create_main_window(platform::WindowShell& shell) {
  auto start = erp_address(LOGIN_PATH);
  if (!start) return start.error();
  platform::WindowDescription window =
      shell_window(std::string(MAIN_WINDOW_LABEL), std::move(*start), std::string(APP_TITLE));
  return shell.create_window(window);
}

}  // namespace tarmel
