// The built-in command groups against the recording window shell.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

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

// Programs that the desktop's opener would run, each held until the test lets them all go.
class HeldPrograms {
 public:
  ~HeldPrograms() { release(); }
  Result<void> run(const std::vector<std::string>&) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return free_; });
    return success();
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      free_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool free_ = false;
};

// While MAX_WAITING_OPENER_CALLS calls wait for their program, the next one is answered at once
// with an error that says why and starts nothing; once they have been answered, calls are taken
// again.
TEST(OpenerCommands, RefusesACallWhileTheMostThatMayWaitDo) {
  testing::LoopShell shell;
  (void)shell.create_window(testing::RecordingWindowShell::window_named("main"));
  PermissionAuthority authority(build_resolved_permissions());
  HeldPrograms programs;
  std::atomic<int> started{0};
  Bridge bridge(shell, authority, InvokeKey::from_text(std::string(testing::TEST_INVOKE_KEY)), 1);
  register_builtin_groups(bridge, AppInfo{"Tarmel ERP", "1.0.0", "de.tarmel.erp"}, {},
                          [&](const std::vector<std::string>& argv) {
                            ++started;
                            return programs.run(argv);
                          });
  // Declared after the bridge, so the programs are let go before its workers are joined.
  const std::unique_ptr<HeldPrograms, void (*)(HeldPrograms*)> let_go(
      &programs, [](HeldPrograms* held) { held->release(); });

  constexpr std::size_t ACCEPTED = MAX_WAITING_OPENER_CALLS;
  std::vector<std::optional<platform::ProtocolResponse>> answers(ACCEPTED + 2);
  auto open = [&](std::size_t n) {
    bridge.handle_protocol_request(
        {"main", "main"},
        testing::ipc_post("plugin:opener|open_url", R"({"url":"https://tarmel.de/hilfe"})"),
        [&answers, n](platform::ProtocolResponse r) { answers.at(n) = std::move(r); });
  };
  auto text_of = [](const platform::ProtocolResponse& r) {
    std::string response_header = "<absent>";
    for (const auto& [name, value] : r.headers)
      if (name == RESPONSE_HEADER) response_header = value;
    return response_header + " " + std::string(r.body.begin(), r.body.end());
  };
  auto await_answers = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto answered = [&] {
      return static_cast<std::size_t>(std::count_if(answers.begin(), answers.end(),
                                                    [](const auto& a) { return a.has_value(); }));
    };
    while (answered() < count && shell.wait_for_task(deadline)) shell.drain();
    return answered();
  };

  for (std::size_t n = 0; n < ACCEPTED; ++n) open(n);
  shell.drain();
  for (std::size_t n = 0; n < ACCEPTED; ++n) EXPECT_FALSE(answers[n]) << n;
  open(ACCEPTED);
  ASSERT_TRUE(answers[ACCEPTED]) << "the refusal comes at once";
  EXPECT_EQ(text_of(*answers[ACCEPTED]), "error \"too many calls to open are waiting (" +
                                             std::to_string(MAX_WAITING_OPENER_CALLS) +
                                             "); ask again once they have been answered\"");

  programs.release();
  ASSERT_EQ(await_answers(ACCEPTED + 1), ACCEPTED + 1);
  for (std::size_t n = 0; n < ACCEPTED; ++n) EXPECT_EQ(text_of(*answers[n]), "ok null") << n;
  EXPECT_EQ(started.load(), static_cast<int>(ACCEPTED)) << "the refused call started nothing";
  open(ACCEPTED + 1);
  ASSERT_EQ(await_answers(ACCEPTED + 2), ACCEPTED + 2);
  EXPECT_EQ(text_of(*answers[ACCEPTED + 1]), "ok null");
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
