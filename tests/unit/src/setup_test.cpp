#include "src/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/build_settings.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel {
namespace {

using testing::RecordingWindowShell;

const std::string LOGIN_ADDRESS = std::string(ERP_ORIGIN) + "/erp/login";

TEST(SetupShell, RunsItsStepsInOrder) {
  RecordingWindowShell shell;
  ASSERT_TRUE(setup_shell(shell, build_shell_config()));
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"create_window main " + LOGIN_ADDRESS, "install_app_menu",
                                      "set_menu_event_handler", "create_tray_entry Tarmel ERP"}));
}

TEST(SetupShell, CreatesTheMainWindowAsDescribed) {
  RecordingWindowShell shell;
  ASSERT_TRUE(setup_shell(shell, build_shell_config()));
  const platform::WindowDescription& main = shell.windows.at("main").description;
  EXPECT_EQ(main.url, LOGIN_ADDRESS);
  EXPECT_EQ(main.title, "Tarmel ERP");
  EXPECT_EQ(main.user_agent,
            "Mozilla/5.0 (Tarmel Desktop) AppleWebKit/537.36 (KHTML, like Gecko) "
            "TarmelDesktop/1.0");
  EXPECT_EQ(main.user_agent.size(), 85u);
  EXPECT_EQ((std::pair{main.inner_size.width, main.inner_size.height}), (std::pair{1440, 900}));
  EXPECT_EQ((std::pair{main.min_inner_size.width, main.min_inner_size.height}),
            (std::pair{1024, 700}));
  EXPECT_TRUE(main.decorations);
  EXPECT_TRUE(main.centered);
  EXPECT_FALSE(main.private_browsing);
}

TEST(SetupShell, RegistersTheMenuAndTrayHandlers) {
  RecordingWindowShell shell;
  ASSERT_TRUE(setup_shell(shell, build_shell_config()));
  shell.calls.clear();
  shell.menu_handler(shell, "patienten");
  shell.tray_handler(shell, {platform::TrayEvent::Kind::Click, platform::MouseButton::Left,
                             platform::ButtonState::Up});
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"navigate main " + std::string(ERP_ORIGIN) + "/erp/patienten",
                                      "show_window main", "focus_window main"}));
}

TEST(SetupShell, FirstFailureStopsTheStepWithItsError) {
  struct Case {
    const char* failing;
    std::size_t calls_made;
  };
  const Case cases[] = {{"create_window", 1}, {"install_app_menu", 2}, {"create_tray_entry", 4}};
  for (const auto& c : cases) {
    RecordingWindowShell shell;
    shell.failures[c.failing] = std::string("no ") + c.failing;
    Result<void> result = setup_shell(shell, build_shell_config());
    ASSERT_FALSE(result.ok()) << c.failing;
    EXPECT_EQ(result.error().message, std::string("no ") + c.failing);
    EXPECT_EQ(shell.calls.size(), c.calls_made) << c.failing;
  }
}

}  // namespace
}  // namespace tarmel
