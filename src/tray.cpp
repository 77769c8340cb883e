/*
 * Ties the tray entry to the main window: creating the entry hands over the handler, which then
 * filters the events it is given.
 */
#include "src/tray.h"

#include "src/main_window.h"

namespace tarmel {

Result<void> create_tray_entry(platform::WindowShell& shell, const ShellConfig& config) {
  return shell.create_tray_entry(platform::TrayDescription{config.title}, handle_tray_event);
}

void handle_tray_event(platform::WindowShell& shell, const platform::TrayEvent& event) {
  using platform::TrayEvent;
  // Testing for Up makes a click act once, on its release.
  bool left_release = event.kind == TrayEvent::Kind::Click &&
                      event.button == platform::MouseButton::Left &&
                      event.state == platform::ButtonState::Up;
  if (left_release) bring_main_window_forward(shell);
}

}  // namespace tarmel
