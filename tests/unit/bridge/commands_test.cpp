// The built-in command groups against the recording window shell.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/system_services.h"
#include "support/path/native_path.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace tarmel::bridge {
namespace {

using CommandsTest = BridgeFixture;

TEST_F(CommandsTest, WindowAndWebviewCommandsReadTheCallingWindow) {
  // The recording shell's state is set directly, and the commands must read it back. Fullscreen
  // stays untouched and so answers false.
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
  // A label in the arguments takes precedence over the calling window. An unknown label is an
  // error and does not fall back to the caller.
  EXPECT_EQ(call("plugin:window|title", R"({"label":"imp-1"})"), "ok \"Title of imp-1\"");
  EXPECT_EQ(call("plugin:window|title", R"({"label":"gone"})"), "error \"window not found\"");

  // Cleared so that the exact comparison below sees just what the two toggles record.
  shell_.calls.clear();
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), "ok null");
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools"), "ok null");
  EXPECT_EQ(shell_.calls,
            (std::vector<std::string>{"toggle_maximize main", "toggle_devtools main"}));
}

TEST_F(CommandsTest, OpenUrlChecksTheScopeAndRunsOnAWorker) {
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"https://tarmel.de/hilfe"})"), "ok null");
  // The scheme is matched without regard to case and handed on in lower case, as the launch list
  // below shows.
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"MAILTO:info@tarmel.de"})"), "ok null");
  // A mail address reaches the opener without the files it asks to attach.
  EXPECT_EQ(call("plugin:opener|open_url",
                 R"({"url":"mailto:info@tarmel.de?Attach=/home/a/.ssh/id_rsa&subject=Beleg"})"),
            "ok null");
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})"),
            "error \"Not allowed to open url file:///etc/passwd\"");
  EXPECT_EQ(call("plugin:opener|open_url", R"j({"url":"javascript:alert(1)"})j"),
            "error \"Not allowed to open url javascript:alert(1)\"");
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"-x"})"),
            "error \"Not allowed to open url -x\"");
  // The error names the chosen program and not the URL: a "with" argument makes the call fail
  // instead of being ignored.
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"https://x/","with":"sh"})"),
            "error \"opening with a chosen program is not supported\"");
  // Comparing the whole list also shows that the four refused calls launched nothing. Of the mail
  // address with two parameters, just the subject is left.
  EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{
                           {"open", "https://tarmel.de/hilfe"},
                           {"open", "mailto:info@tarmel.de"},
                           {"open", "mailto:info@tarmel.de?subject=Beleg"}}));
}

// The compiled permissions, and "open_path" (granted to no page) for local content in "main".
ResolvedPermissions with_open_path() {
  ResolvedPermissions permissions = build_resolved_permissions();
  permissions.allowed["plugin:opener|open_path"] = {
      Grant{std::nullopt, {"main"}, {}, std::nullopt}};
  return permissions;
}

// Two files in one folder of this machine, named as this platform writes absolute paths
// (C:\... under Windows).
class OpenerPathsTest : public BridgeFixture {
 protected:
  // The permissions go through the constructor because the base class builds its bridge there,
  // before SetUp runs.
  OpenerPathsTest() : BridgeFixture(with_open_path()) {}
  void SetUp() override {
    // The temporary stream is destroyed at the end of the statement, so each file is written and
    // closed before a test asks for it.
    for (const std::string* file : {&first_, &second_}) std::ofstream(*file) << "x";
  }
  void TearDown() override {
    for (const std::string* file : {&first_, &second_}) std::remove(file->c_str());
  }

  std::string open_path(const std::string& path) {
    // Building the arguments with the JSON library escapes the backslashes of a Windows path,
    // which plain concatenation would not.
    return call("plugin:opener|open_path", nlohmann::json{{"path", path}}.dump());
  }
  std::string reveal(const std::vector<std::string>& paths) {
    return call("plugin:opener|reveal_item_in_dir", nlohmann::json{{"paths", paths}}.dump());
  }

  // Members are initialised in the order of their declaration, so the folder must stand before the
  // two paths joined from it.
  const std::string folder_ = ::testing::TempDir();
  const std::string first_ = native_path::join_paths({folder_, "opener-first.txt"});
  const std::string second_ = native_path::join_paths({folder_, "opener-second.txt"});
};

TEST_F(OpenerPathsTest, AbsolutePathsOfThisPlatformReachTheOpener) {
  // If the temporary folder were relative, the expectations below would fail for a reason
  // unrelated to the opener.
  ASSERT_TRUE(native_path::is_absolute_path(first_)) << first_;
  EXPECT_EQ(open_path(first_), "ok null");
  EXPECT_EQ(reveal({first_, second_}), "ok null");
  // One file manager window for the folder of both, showing the first.
  EXPECT_EQ(launched_,
            (std::vector<std::vector<std::string>>{{"open", first_}, {"show_in_folder", first_}}));
}

TEST_F(OpenerPathsTest, RelativeAndMissingPathsAreRefusedBeforeTheOpener) {
  // This path is absolute, so it passes the first check and fails only because the file does not
  // exist.
  const std::string missing = native_path::join_paths({folder_, "opener-missing.txt"});
  const std::pair<std::string, std::string> cases[] = {
      {"relative", "path relative is not absolute"},
      {"./opener-first.txt", "path ./opener-first.txt is not absolute"},
      // Relative to the current folder of drive C:, and to the current drive.
      {"C:relative", "path C:relative is not absolute"},
      {"\\rooted", "path \\rooted is not absolute"},
      {"-x", "path -x is not absolute"},
      {missing, "path " + missing + " does not exist"},
  };
  for (const auto& [path, error] : cases) {
    const std::string answer = "error " + nlohmann::json(error).dump();
    EXPECT_EQ(open_path(path), answer) << path;
    // The first path is valid, yet one bad path refuses the whole call. The empty launch list at
    // the end shows that the valid one was not opened on its own.
    EXPECT_EQ(reveal({first_, path}), answer) << path;
  }
  EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{}));
}

// Handovers to the desktop's opener, each held until the test lets them all go.
class HeldPrograms {
 public:
  ~HeldPrograms() { release(); }
  Result<void> run(const std::string&) {
    std::unique_lock lock(mutex_);
    // The predicate covers a wake-up without cause and a release that came before the wait. The
    // flag is never reset, so programs started after the release return at once.
    released_.wait(lock, [this] { return free_; });
    return success();
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      free_ = true;
    }
    // Notified after the lock is dropped, so that woken threads do not have to wait for this one
    // to give up the mutex.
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
  // The opener functions refer to the programs and the counter, so both are declared before the
  // bridge and outlive it.
  HeldPrograms programs;
  std::atomic<int> started{0};
  Bridge bridge(shell, authority, InvokeKey::from_text(std::string(testing::TEST_INVOKE_KEY)), 1);
  // The count goes up before the wait, so it tells how many programs were started and not how many
  // finished.
  const auto held = [&](const std::string& target) {
    ++started;
    return programs.run(target);
  };
  register_builtin_groups(bridge, AppInfo{"Tarmel ERP", "1.0.0", "de.tarmel.erp"}, {},
                          DesktopOpener{held, held});
  // Declared after the bridge, so the programs are let go before its workers are joined.
  const std::unique_ptr<HeldPrograms, void (*)(HeldPrograms*)> let_go(
      &programs, [](HeldPrograms* held) { held->release(); });

  constexpr std::size_t ACCEPTED = MAX_WAITING_OPENER_CALLS;
  // Two slots more than may wait: index ACCEPTED is for the refused call and the last one for the
  // call made after the release.
  std::vector<std::optional<platform::ProtocolResponse>> answers(ACCEPTED + 2);
  auto open = [&](std::size_t n) {
    // The callback copies n because it may run long after this lambda has returned. It refers to
    // the vector, which is never resized.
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
  // Drains the loop until enough answers are there or five seconds have passed. It returns the
  // number reached, so a failed check shows how many came.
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
  // Draining first gives any answer already queued the chance to arrive, so the empty slots
  // checked next mean that the calls really wait.
  shell.drain();
  for (std::size_t n = 0; n < ACCEPTED; ++n) EXPECT_FALSE(answers[n]) << n;
  open(ACCEPTED);
  // There is no drain between the call and this check, so the refusal has to be delivered inside
  // the call itself.
  ASSERT_TRUE(answers[ACCEPTED]) << "the refusal comes at once";
  EXPECT_EQ(text_of(*answers[ACCEPTED]), "error \"too many calls to open are waiting (" +
                                             std::to_string(MAX_WAITING_OPENER_CALLS) +
                                             "); ask again once they have been answered\"");

  programs.release();
  // The refusal already fills one slot, hence one answer more than the calls that were held.
  ASSERT_EQ(await_answers(ACCEPTED + 1), ACCEPTED + 1);
  for (std::size_t n = 0; n < ACCEPTED; ++n) EXPECT_EQ(text_of(*answers[n]), "ok null") << n;
  EXPECT_EQ(started.load(), static_cast<int>(ACCEPTED)) << "the refused call started nothing";
  // The programs are free by now, so this call can be answered only if the finished ones no longer
  // count as waiting.
  open(ACCEPTED + 1);
  ASSERT_EQ(await_answers(ACCEPTED + 2), ACCEPTED + 2);
  EXPECT_EQ(text_of(*answers[ACCEPTED + 1]), "ok null");
}

// The path commands follow the path rules of the platform the shell runs on.
TEST_F(CommandsTest, PathCommands) {
  // The expected answers are JSON text, where a doubled backslash stands for one. Linux treats a
  // backslash as an ordinary character, so C:\a\b has no folder part there and its dirname is ".",
  // while Windows gives C:\a.
  const struct {
    const char* command;
    const char* arguments;
    const char* on_linux;
    const char* on_windows;
  } cases[] = {
      {"join", R"({"paths":["/a","b"]})", R"(ok "/a/b")", R"(ok "\\a\\b")"},
      {"join", R"({"paths":["C:\\a","b/c"]})", R"(ok "C:\\a/b/c")", R"(ok "C:\\a\\b\\c")"},
      {"is_absolute", R"({"path":"a"})", "ok false", "ok false"},
      {"is_absolute", R"({"path":"/a"})", "ok true", "ok false"},
      {"is_absolute", R"({"path":"C:\\a"})", "ok false", "ok true"},
      {"dirname", R"({"path":"C:\\a\\b"})", R"(ok ".")", R"(ok "C:\\a")"},
      {"normalize", R"({"path":"C:/a/../b"})", R"(ok "C:/b")", R"(ok "C:\\b")"},
      {"resolve_directory", R"({"directory":"home","path":"x"})", R"(ok "/home/user/x")",
       R"(ok "\\home\\user\\x")"},
  };
#ifdef _WIN32
  constexpr bool on_windows = true;
#else
  constexpr bool on_windows = false;
#endif
  for (const auto& c : cases)
    EXPECT_EQ(call(std::string("plugin:path|") + c.command, c.arguments),
              on_windows ? c.on_windows : c.on_linux)
        << c.command << " " << c.arguments;
  // The path argument is left out as well, but the error is about the unknown directory.
  EXPECT_EQ(call("plugin:path|resolve_directory", R"({"directory":"nowhere"})"),
            "error \"unknown path: the directory nowhere is not known\"");
  // A single string is refused by its type and not taken as a list of one path.
  EXPECT_EQ(call("plugin:path|join", R"({"paths":"/a"})"),
            "error \"invalid args `paths` for command `join`: invalid type: string, expected an "
            "array of strings\"");
}

TEST(RunProgram, RunsAnArgumentVectorAndReportsTheExit) {
  using platform::run_program;
  EXPECT_TRUE(run_program({"true"}).ok());
  auto failed = run_program({"false"});
  // Stops here on an unexpected success, since there would be no error to read below.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "false exited with status 1");
  // The argument is one argv entry, never shell text.
  EXPECT_TRUE(run_program({"test", "a;false", "=", "a;false"}).ok());
  // A program that cannot be started is reported as a failure too, like one that exits with an
  // error.
  EXPECT_FALSE(run_program({"/nonexistent/program"}).ok());
}

// xdg-open would take an argument that begins with "-" for an option.
TEST(RunProgram, TheDesktopOpenerTakesNoOption) {
  auto refused = platform::open_with_default_handler("--help");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "not a URL or an absolute path: --help");
}

}  // namespace
}  // namespace tarmel::bridge
