/*
 * Describes, opens and raises the main window. shell_window() merges the configuration with the
 * caller's label, address and title, and create_main_window() feeds it the login address and hands
 * the description to the window shell.
 */
#include "src/main_window.h"

#include "src/erp_address.h"

namespace tarmel {

namespace {

platform::LogicalSize logical(WindowSize size) { return {size.width, size.height}; }

}  // namespace

platform::WindowDescription shell_window(const ShellConfig& config, std::string label,
                                         std::string url, std::string title) {
  // Fields not set here keep their defaults; the impersonation window turns on private browsing in
  // the returned value.
  platform::WindowDescription window;
  window.label = std::move(label);
  window.url = std::move(url);
  window.title = std::move(title);
  window.user_agent = config.user_agent;
  window.inner_size = logical(config.inner_size);
  window.min_inner_size = logical(config.min_inner_size);
  window.decorations = true;
  window.centered = true;
  return window;
}

Result<void> create_main_window(platform::WindowShell& shell, const ShellConfig& config) {
  auto start = erp_address(LOGIN_PATH);
  // An address that does not parse ends the call before the shell is asked for a window.
  if (!start) return start.error();
  platform::WindowDescription window =
      shell_window(config, std::string(MAIN_WINDOW_LABEL), std::move(*start), config.title);
  return shell.create_window(window);
}

void bring_main_window_forward(platform::WindowShell& shell) {
  if (!shell.has_window(MAIN_WINDOW_LABEL)) return;
  (void)shell.show_window(MAIN_WINDOW_LABEL);
  (void)shell.focus_window(MAIN_WINDOW_LABEL);
}

}  // namespace tarmel
