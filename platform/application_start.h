// What the application objects of every back end share: the start that handed over to the
// instance already running, and the event loop's first task (the page-bridge hooks, then the
// set-up step).
#pragma once

#include <string>

#include "platform/application.h"
#include "platform/failure_report.h"
#include "platform/window_shell_factory.h"

namespace tarmel::platform {

// A start that handed over to the instance already running: it ends at once.
class HandedOverApplication final : public Application {
 public:
  int run() override { return 0; }
};

// The loop's first task on `shell`, the back end's window shell: gives every web view its
// hooks, then runs the set-up step. A failed set-up reports SETUP_FAILURE_PREFIX and the error
// text (platform/failure_report.h) and ends the loop with SETUP_FAILURE_STATUS. A back end that can
// hold windows back (hold_new_windows / present_held_windows) shows the set-up's windows only once
// all of it has succeeded.
template <typename Shell>
void run_first_task(const ApplicationBuilder& builder, Shell& shell) {
  if (builder.web_view_hooks) shell.set_web_view_hooks(builder.web_view_hooks(shell));
  if (!builder.setup) return;
  constexpr bool holds_windows = requires { shell.hold_new_windows(); };
  if constexpr (holds_windows) shell.hold_new_windows();
  Result<void> setup = builder.setup(shell);
  if (setup) {
    if constexpr (holds_windows) shell.present_held_windows();
    return;
  }
  report_failure(std::string(SETUP_FAILURE_PREFIX) + setup.error().message);
  shell.quit(SETUP_FAILURE_STATUS);
}

}  // namespace tarmel::platform
