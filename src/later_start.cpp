/*
 * Decides from the windows open at the moment of the call whether to raise the main window, reopen
 * it or do nothing.
 */
#include "src/later_start.h"

#include "src/main_window.h"

namespace tarmel {

void handle_later_start(platform::WindowShell& shell, const ShellConfig& config) {
  if (shell.has_window(MAIN_WINDOW_LABEL)) return bring_main_window_forward(shell);
  if (shell.window_labels().empty()) return;
  (void)create_main_window(shell, config);
}

}  // namespace tarmel
