#include "src/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_window_shell.h"

namespace tarmel {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using testing::RecordingWindowShell;

const std::vector<std::string> SHOW_AND_FOCUS{"show_window main", "focus_window main"};

TEST(TrayEvent, OnlyTheReleaseOfALeftClickBringsTheMainWindowForward) {
  struct Case {
    const char* name;
    TrayEvent event;
    bool acts;
  };
  const Case cases[] = {
      {"left up", {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up}, true},
      {"left down", {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Down}, false},
      {"right up", {TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Up}, false},
      {"right down", {TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Down}, false},
      {"middle up", {TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {"double left", {TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {"enter", {TrayEvent::Kind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {"move", {TrayEvent::Kind::Move, MouseButton::Left, ButtonState::Up}, false},
      {"leave", {TrayEvent::Kind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  for (const auto& c : cases) {
    RecordingWindowShell shell;
    ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named("main")));
    shell.calls.clear();
    handle_tray_event(shell, c.event);
    EXPECT_EQ(shell.calls, c.acts ? SHOW_AND_FOCUS : std::vector<std::string>{}) << c.name;
  }
}

TEST(TrayEvent, FocusesEvenWhenShowingFails) {
  RecordingWindowShell shell;
  ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named("main")));
  shell.calls.clear();
  shell.failures["show_window"] = "cannot show";
  handle_tray_event(shell, {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_EQ(shell.calls, SHOW_AND_FOCUS);
}

TEST(TrayEvent, DoesNothingWithoutAMainWindow) {
  RecordingWindowShell shell;
  ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named("vertretung")));
  shell.calls.clear();
  handle_tray_event(shell, {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_TRUE(shell.calls.empty());
}

}  // namespace
}  // namespace tarmel
