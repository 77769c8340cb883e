// The built-in command groups against the recording window shell.
#include "bridge/commands/posix_path.h"
#include "bridge/commands/program_runner.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace tarmel::bridge {
namespace {

using CommandsTest = BridgeFixture;

TEST_F(CommandsTest, WindowAndWebviewCommandsReadTheCallingWindow) {
  shell_.windows.at("main").state.maximized = true;
  shell_.windows.at("main").state.theme = platform::Theme::Dark;
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:window|title", "ok \"Title of main\""},
      {"plugin:window|is_maximized", "ok true"},
      {"plugin:window|is_fullscreen", "ok false"},
      {"plugin:window|theme", "ok \"dark\""},
      {"plugin:window|inner_size", "ok {\"height\":0,\"width\":0}"},
      {"plugin:window|get_all_windows", "ok [\"main\",\"imp-1\"]"},
      {"plugin:webview|get_all_webviews",
       "ok [{\"label\":\"main\",\"windowLabel\":\"main\"},{\"label\":\"imp-1\",\"windowLabel\":"
       "\"imp-1\"}]"},
      {"plugin:webview|webview_size", "ok {\"height\":0,\"width\":0}"},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(call(command), answer) << command;
  EXPECT_EQ(call("plugin:window|title", R"({"label":"imp-1"})"), "ok \"Title of imp-1\"");
  EXPECT_EQ(call("plugin:window|title", R"({"label":"gone"})"), "error \"window not found\"");

  shell_.calls.clear();
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), "ok null");
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools"), "ok null");
  EXPECT_EQ(shell_.calls,
            (std::vector<std::string>{"toggle_maximize main", "toggle_devtools main"}));
}

TEST_F(CommandsTest, OpenUrlChecksTheScopeAndRunsOnAWorker) {
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"https://tarmel.de/hilfe"})"), "ok null");
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"MAILTO:info@tarmel.de"})"), "ok null");
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})"),
            "error \"Not allowed to open url file:///etc/passwd\"");
  EXPECT_EQ(call("plugin:opener|open_url", R"j({"url":"javascript:alert(1)"})j"),
            "error \"Not allowed to open url javascript:alert(1)\"");
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"-x"})"),
            "error \"Not allowed to open url -x\"");
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"https://x/","with":"sh"})"),
            "error \"opening with a chosen program is not supported\"");
  EXPECT_EQ(launched_,
            (std::vector<std::vector<std::string>>{{"xdg-open", "https://tarmel.de/hilfe"},
                                                   {"xdg-open", "mailto:info@tarmel.de"}}));
  launched_.clear();
  EXPECT_EQ(
      call("plugin:opener|reveal_item_in_dir", R"({"paths":["/etc/hostname","/etc/passwd"]})"),
      "ok null");
  EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{{"xdg-open", "/etc"}}));
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", R"({"paths":["relative"]})"),
            "error \"path relative is not absolute\"");
}

TEST(PosixPath, LexicalOperations) {
  struct Case {
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {normalize_path("/a/./b/../c/"), "/a/c/"},
      {normalize_path(""), "."},
      {normalize_path("../../x"), "../../x"},
      {normalize_path("/../x"), "/x"},
      {normalize_path("a/.."), "."},
      {join_paths({"/home", "user/", "../docs", "", "f.txt"}), "/home/docs/f.txt"},
      {join_paths({}), "."},
      {resolve_path({"a", "/b", "c/../d"}, "/cwd"), "/b/d"},
      {resolve_path({"a/"}, "/cwd"), "/cwd/a"},
      {resolve_path({}, "/cwd"), "/cwd"},
      {dirname_of("/a/b/"), "/a"},
      {dirname_of("/a"), "/"},
      {dirname_of("a"), "."},
      {basename_of("/a/b.txt"), "b.txt"},
      {basename_of("/a/b.txt", ".txt"), "b"},
      {basename_of("/a/dir/"), "dir"},
      {extname_of("/a/b.tar.gz"), ".gz"},
      {extname_of("/a/.bashrc"), ""},
      {extname_of("/a/b."), "."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(CommandsTest, PathCommands) {
  EXPECT_EQ(call("plugin:path|join", R"({"paths":["/a","b"]})"), "ok \"/a/b\"");
  EXPECT_EQ(call("plugin:path|is_absolute", R"({"path":"a"})"), "ok false");
  EXPECT_EQ(call("plugin:path|resolve_directory", R"({"directory":"home","path":"x"})"),
            "ok \"/home/user/x\"");
  EXPECT_EQ(call("plugin:path|resolve_directory", R"({"directory":"nowhere"})"),
            "error \"unknown path: the directory nowhere is not known\"");
  EXPECT_EQ(call("plugin:path|join", R"({"paths":"/a"})"),
            "error \"invalid args `paths` for command `join`: invalid type: string, expected an "
            "array of strings\"");
}

TEST(RunProgram, RunsAnArgumentVectorAndReportsTheExit) {
  EXPECT_TRUE(run_program({"true"}).ok());
  auto failed = run_program({"false"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "false exited with status 1");
  // The argument is one argv entry, never shell text.
  EXPECT_TRUE(run_program({"test", "a;false", "=", "a;false"}).ok());
  EXPECT_FALSE(run_program({"/nonexistent/program"}).ok());
}

}  // namespace
}  // namespace tarmel::bridge
