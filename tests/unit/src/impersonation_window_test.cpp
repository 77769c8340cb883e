// The shell's own command, driven with a recording window shell.
#include "src/impersonation_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_creation_check.h"
#include "src/label_queue.h"
#include "src/main_window.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel {
namespace {

constexpr char COMMAND[] = "open_impersonation_window";

// One call of the command. Calls made through the same handler share its order per label,
// as the calls of one run do.
struct Call {
  explicit Call(testing::RecordingWindowShell& s)
      : shell(s), handler(open_impersonation_window(s, build_shell_config())) {}
  Call(testing::RecordingWindowShell& s, bridge::CommandHandler h)
      : shell(s), handler(std::move(h)) {}

  testing::RecordingWindowShell& shell;
  bridge::CommandHandler handler;
  std::optional<bridge::InvokeAnswer> answer;
  int answers = 0;
  // Where this call's answer came among the answers of its test (from 1).
  int answered_as = 0;

  void invoke(const bridge::InvokeBody& body, int* answer_counter = nullptr) {
    bridge::Arguments args(COMMAND, body);
    const bridge::CallContext caller{{"main", "main"}, COMMAND, CallerOrigin::local(), {}, {}};
    handler(caller, args, [this, answer_counter](bridge::InvokeAnswer a) {
      answer = std::move(a);
      ++answers;
      if (answer_counter) answered_as = ++*answer_counter;
    });
  }
  std::string failure() const {
    if (!answer || !answer->is_failure()) return "<no failure>";
    return nlohmann::json::parse(answer->json).get<std::string>();
  }
  bool answered_null() const {
    return answer && answer->kind == bridge::InvokeAnswer::Kind::Json && answer->json == "null";
  }
};

nlohmann::json arguments(const std::string& url, const std::string& label,
                         const std::string& title) {
  return {{"url", url}, {"label", label}, {"title", title}};
}

std::string missing(const std::string& key) {
  return "invalid args `" + key + "` for command `" + COMMAND + "`: command " + COMMAND +
         " missing required key " + key;
}

TEST(ImpersonationWindow, ArgumentsAreReadInOrderAndTheFirstFaultAnswers) {
  struct Case {
    const char* name;
    bridge::InvokeBody body;
    std::string failure;
  };
  const Case cases[] = {
      {"nothing", nlohmann::json::object(), missing("url")},
      {"no title", nlohmann::json{{"url", "https://x.de"}, {"label", "imp"}}, missing("title")},
      {"no label and no title", nlohmann::json{{"url", "https://x.de"}}, missing("label")},
      {"url not text", nlohmann::json{{"url", 7}, {"label", "imp"}, {"title", "T"}},
       "invalid args `url` for command `open_impersonation_window`: invalid type: number, "
       "expected a string"},
      {"bytes", bridge::Bytes{1, 2},
       "invalid args `url` for command `open_impersonation_window`: command "
       "open_impersonation_window expected a value for key url but the IPC call used a bytes "
       "payload"},
      {"relative address", arguments("/erp/login", "imp", "T"), "relative URL without a base"},
      {"bad port", arguments("https://x.de:99999/", "imp", "T"), "invalid port number"},
  };
  for (const Case& c : cases) {
    testing::RecordingWindowShell shell;
    Call call{shell};
    call.invoke(c.body);
    EXPECT_EQ(call.failure(), c.failure) << c.name;
    EXPECT_EQ(call.answers, 1) << c.name;
    EXPECT_TRUE(shell.windows.empty()) << c.name;
  }
}

TEST(ImpersonationWindow, OpensAPrivateWindowLikeTheMainWindow) {
  testing::RecordingWindowShell shell;
  Call call{shell};
  call.invoke(arguments("https://erp.example.de/erp/login?x=1", "imp-1", "Zweite Anmeldung"));
  ASSERT_TRUE(call.answered_null()) << call.failure();
  ASSERT_EQ(shell.windows.count("imp-1"), 1u);
  const auto& window = shell.windows.at("imp-1").description;
  EXPECT_EQ(window.url, "https://erp.example.de/erp/login?x=1");
  EXPECT_EQ(window.title, "Zweite Anmeldung");
  const ShellConfig config = build_shell_config();
  EXPECT_EQ(window.user_agent, config.user_agent);
  EXPECT_EQ(window.inner_size.width, config.inner_size.width);
  EXPECT_EQ(window.inner_size.height, config.inner_size.height);
  EXPECT_EQ(window.min_inner_size.width, config.min_inner_size.width);
  EXPECT_EQ(window.min_inner_size.height, config.min_inner_size.height);
  EXPECT_TRUE(window.decorations);
  EXPECT_TRUE(window.centered);
  EXPECT_TRUE(window.private_browsing);
}

TEST(ImpersonationWindow, ReplacesAWindowWithTheSameLabelOnceItHasGone) {
  testing::RecordingWindowShell shell;
  Call first{shell};
  first.invoke(arguments("https://a.de/", "imp", "Erste"));
  ASSERT_TRUE(first.answered_null());

  Call second{shell};
  second.invoke(arguments("https://b.de/", "imp", "Zweite"));
  // The old window is asked to close; nothing is created and nothing answered until it is gone.
  EXPECT_EQ(shell.calls.back(), "close_window imp");
  EXPECT_EQ(second.answers, 0);
  EXPECT_EQ(shell.windows.at("imp").description.title, "Erste");

  shell.finish_closes();
  ASSERT_TRUE(second.answered_null()) << second.failure();
  EXPECT_EQ(second.answers, 1);
  EXPECT_EQ(shell.windows.at("imp").description.title, "Zweite");
  EXPECT_EQ(shell.windows.at("imp").description.url, "https://b.de/");
}

TEST(ImpersonationWindow, ABadAddressStillClosesTheWindowThatHeldTheLabel) {
  testing::RecordingWindowShell shell;
  Call first{shell};
  first.invoke(arguments("https://a.de/", "imp", "Erste"));
  Call second{shell};
  second.invoke(arguments("nicht eine adresse", "imp", "Zweite"));
  EXPECT_EQ(second.failure(), "relative URL without a base");
  shell.finish_closes();
  EXPECT_FALSE(shell.has_window("imp"));
  EXPECT_EQ(second.answers, 1);
}

TEST(ImpersonationWindow, TheWindowShellsRefusalIsTheAnswer) {
  testing::RecordingWindowShell shell;
  shell.failures["create_window"] = "a webview with label `imp` already exists";
  Call call{shell};
  call.invoke(arguments("https://a.de/", "imp", "T"));
  EXPECT_EQ(call.failure(), "a webview with label `imp` already exists");

  // A close that cannot be requested leaves the label taken: the creation answers at once.
  testing::RecordingWindowShell taken;
  Call open{taken};
  open.invoke(arguments("https://a.de/", "imp", "T"));
  taken.failures["close_window"] = "cannot close";
  Call again{taken};
  again.invoke(arguments("https://b.de/", "imp", "T"));
  EXPECT_EQ(again.failure(), "a webview with label `imp` already exists");
}

// The window shell's shared checks answer a label or address that no real shell accepts; the
// window is not created, and the label stays free.
TEST(ImpersonationWindow, WhatTheWindowShellsRefuseIsNeverCreated) {
  struct Case {
    std::string url;
    std::string label;
  };
  const std::vector<Case> cases{
      {"https://a.de/", "zwei worte"},
      {"https://a.de/", "semikolon;"},
      {"data:text/html,<b>x</b>", "daten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.url);
    testing::RecordingWindowShell shell;
    Call call{shell};
    call.invoke(arguments(c.url, c.label, "T"));
    const Result<void> refusal = platform::check_window_creation(c.label, c.url, false);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(call.failure(), refusal.error().message);
    EXPECT_FALSE(shell.has_window(c.label));
    EXPECT_TRUE(shell.window_labels().empty());
  }
}

// Runs the closes that the window shell has been asked for, and those that they lead to, as
// the event loop would; answers how many rounds that took.
int finish_all_closes(testing::RecordingWindowShell& shell) {
  int rounds = 0;
  for (; !shell.pending_gone.empty() && rounds < 1000; ++rounds) shell.finish_closes();
  return rounds;
}

TEST(ImpersonationWindow, ABurstUnderOneLabelIsCarriedOutInOrderAndLeavesTheLastWindow) {
  testing::RecordingWindowShell shell;
  shell.windows.emplace("main", testing::RecordingWindowShell::Window{});
  const bridge::CommandHandler handler = open_impersonation_window(shell, build_shell_config());
  constexpr int BURST = 40;
  int answered = 0;
  std::vector<std::unique_ptr<Call>> calls;
  for (int n = 1; n <= BURST; ++n) {
    calls.push_back(std::make_unique<Call>(shell, handler));
    // One call in the middle has an address that does not parse.
    const std::string url =
        n == 20 ? "kaputt" : "https://erp.example.de/erp?aufruf=" + std::to_string(n);
    calls.back()->invoke(arguments(url, "imp", "Aufruf " + std::to_string(n)), &answered);
  }
  Call other{shell, handler};
  other.invoke(arguments("https://erp.example.de/erp/artikel", "aushilfe", "Aushilfe"), &answered);

  // The first call and the other label's call find their labels free and are answered at once;
  // the rest wait for the window before them.
  EXPECT_EQ(calls[0]->answered_as, 1);
  EXPECT_TRUE(other.answered_null()) << other.failure();
  EXPECT_EQ(answered, 2);
  EXPECT_GT(finish_all_closes(shell), 1);

  for (int n = 1; n <= BURST; ++n) {
    const Call& call = *calls[n - 1];
    EXPECT_EQ(call.answers, 1) << n;
    if (n == 20)
      EXPECT_EQ(call.failure(), "relative URL without a base");
    else
      EXPECT_TRUE(call.answered_null()) << n << ": " << call.failure();
  }
  for (int n = 2; n <= BURST; ++n)
    EXPECT_LT(calls[n - 2]->answered_as, calls[n - 1]->answered_as) << n;
  EXPECT_EQ(shell.windows.at("imp").description.title, "Aufruf 40");
  EXPECT_EQ(shell.windows.at("aushilfe").description.title, "Aushilfe");
  EXPECT_EQ(shell.window_labels(), (std::vector<std::string>{"aushilfe", "imp"}));

  // Every creation under the label came after the close of the window before it had gone.
  int creations = 0;
  for (const std::string& request : shell.calls)
    if (request.starts_with("create_window imp ")) ++creations;
  EXPECT_EQ(creations, BURST - 1);
}

// While the most calls that may wait do, the next call for a busy label is answered at once
// with the refusal and leaves the windows alone; those before it are carried out as ever.
TEST(ImpersonationWindow, ACallBeyondTheMostThatMayWaitIsRefusedAtOnce) {
  testing::RecordingWindowShell shell;
  const bridge::CommandHandler handler = open_impersonation_window(shell, build_shell_config());
  // The first call opens its window at once and the second runs, waiting for that window to
  // close; the rest of the accepted ones wait behind them.
  constexpr int ACCEPTED = 2 + static_cast<int>(MAX_WAITING_LABEL_STEPS);
  std::vector<std::unique_ptr<Call>> calls;
  for (int n = 1; n <= ACCEPTED + 1; ++n) {
    calls.push_back(std::make_unique<Call>(shell, handler));
    // The refused call's address does not parse: even so it closes nothing.
    const std::string url =
        n <= ACCEPTED ? "https://erp.example.de/?n=" + std::to_string(n) : "kaputt";
    calls.back()->invoke(arguments(url, "imp", "Aufruf " + std::to_string(n)));
  }
  const Call& refused = *calls.back();
  EXPECT_EQ(refused.answers, 1);
  EXPECT_NE(refused.failure().find("too many window requests are waiting (" +
                                   std::to_string(MAX_WAITING_LABEL_STEPS) + ")"),
            std::string::npos)
      << refused.failure();
  EXPECT_EQ(calls[ACCEPTED - 1]->answers, 0) << "the accepted calls still wait";

  finish_all_closes(shell);
  for (int n = 1; n <= ACCEPTED; ++n)
    EXPECT_TRUE(calls[n - 1]->answered_null()) << n << ": " << calls[n - 1]->failure();
  EXPECT_EQ(refused.answers, 1);
  EXPECT_EQ(shell.windows.at("imp").description.title, "Aufruf " + std::to_string(ACCEPTED));
}

TEST(ImpersonationWindow, CallsForALabelWaitEvenWhenTheLabelIsFreeMeanwhile) {
  testing::RecordingWindowShell shell;
  const bridge::CommandHandler handler = open_impersonation_window(shell, build_shell_config());
  Call first{shell, handler};
  first.invoke(arguments("https://a.de/", "imp", "Erste"));
  Call second{shell, handler};
  second.invoke(arguments("https://b.de/", "imp", "Zweite"));
  // The window closes by itself (its close button) before the second call's close has run:
  // a third call must still come after the second, not open its window in the gap.
  shell.remove_window("imp");
  Call third{shell, handler};
  third.invoke(arguments("https://c.de/", "imp", "Dritte"));
  EXPECT_EQ(third.answers, 0);
  finish_all_closes(shell);
  EXPECT_TRUE(second.answered_null()) << second.failure();
  EXPECT_TRUE(third.answered_null()) << third.failure();
  EXPECT_EQ(shell.windows.at("imp").description.title, "Dritte");
}

}  // namespace
}  // namespace tarmel
