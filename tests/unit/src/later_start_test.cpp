/*
 * Opens a set of windows in a recording shell, then compares the calls that handle_later_start
 * makes. An open main window is shown, then focused; if only another window is open, the main one
 * is created at the login address; with none open, nothing is called.
 */
#include "src/later_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/build_settings.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel {
namespace {

using testing::RecordingWindowShell;

// What a later start asks of the running shell, by the windows that are open when it arrives.
TEST(LaterStart, BringsTheMainWindowForwardOrOpensItAgain) {
  const std::string login = std::string(ERP_ORIGIN) + "/erp/login";
  struct Case {
    const char* name;
    std::vector<std::string> open;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"main open", {"main"}, {"show_window main", "focus_window main"}},
      {"main beside a private window",
       {"vertretung", "main"},
       {"show_window main", "focus_window main"}},
      {"main closed, a private window keeps the program running",
       {"vertretung"},
       {"create_window main " + login}},
      {"still starting: nothing is open yet", {}, {}},
  };
  for (const Case& c : cases) {
    RecordingWindowShell shell;
    for (const std::string& label : c.open)
      ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named(label)));
    // Opening the windows was recorded too; without this the creations would come before the
    // expected calls.
    shell.calls.clear();
    handle_later_start(shell, build_shell_config());
    EXPECT_EQ(shell.calls, c.calls) << c.name;
  }
}

// A failing call is recorded as well, so the list proves that the focus request follows whatever
// showing answered.
TEST(LaterStart, FocusesTheMainWindowEvenWhenShowingFails) {
  RecordingWindowShell shell;
  ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named("main")));
  shell.calls.clear();
  shell.failures["show_window"] = "cannot show";
  handle_later_start(shell, build_shell_config());
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"show_window main", "focus_window main"}));
}

}  // namespace
}  // namespace tarmel
