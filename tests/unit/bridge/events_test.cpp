/*
 * Tests how the bridge names, targets, records and delivers events between the shell and its
 * pages. Names and targets are checked as plain values: a target is read from JSON, written back,
 * and matched against a listener's target. The listen and delivery scripts are mostly judged by
 * running them in a stub page, which reports syntax errors, exceptions, calls made and listeners
 * recorded. The registry part follows listeners through their life: take an id, add, collect by
 * event and target, remove by id, clear.
 */
#include "bridge/events.h"

#include <gtest/gtest.h>

#include "bridge/listener_registry.h"
#include "tests/support/page_script_checker.h"

namespace tarmel::bridge {
namespace {

using nlohmann::json;
using testing::run_page_script;

TEST(EventName, LettersDigitsAndFourMarks) {
  // The empty name passes, and so do letters and digits outside ASCII. A raw U+2028 and a cut-off
  // UTF-8 sequence (a lone C3) are refused, like blanks, quotes, backslashes and dots.
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"tarmel://window-created", true},
      {"a:b/c-d_e", true}, {"Größe_änderung", true},
      {"事件42", true},    {"has blank", false},
      {"quote'", false},   {"back\\slash", false},
      {"dot.name", false}, {"line\xE2\x80\xA8sep", false},
      {"bad\xC3", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_event_name(name), valid) << name;
}

TEST(EventTarget, ReadsEveryKindAndRefusesOthers) {
  // Each text must come back from to_json as the same JSON value, so a kind that was read as
  // another kind, or lost its label, would show.
  for (const char* text :
       {R"({"kind":"Any"})", R"({"kind":"App"})", R"({"kind":"AnyLabel","label":"x"})",
        R"({"kind":"Window","label":"main"})", R"({"kind":"Webview","label":"main"})",
        R"({"kind":"WebviewWindow","label":"imp"})"}) {
    auto target = EventTarget::from_json(json::parse(text));
    ASSERT_TRUE(target.ok()) << text;
    EXPECT_EQ(target->to_json(), json::parse(text));
  }
  // In turn: an unknown kind, a kind that needs a label but has none, a bare string in place of an
  // object, and an object without a kind.
  for (const char* text : {R"({"kind":"Nope"})", R"({"kind":"Window"})", R"("Any")", "{}"})
    EXPECT_FALSE(EventTarget::from_json(json::parse(text)).ok()) << text;
}

TEST(EventTarget, EmitToMatchesListeners) {
  auto t = [](const char* text) { return *EventTarget::from_json(json::parse(text)); };
  struct Case {
    const char* emitted;
    const char* listener;
    bool matches;
  };
  // Any matches from either side, and AnyLabel goes by the label alone. Otherwise the kinds count
  // too: Window "a" does not reach Webview "a" despite the equal label, while Webview "a" does
  // reach WebviewWindow "a".
  const Case cases[] = {
      {R"({"kind":"Any"})", R"({"kind":"Window","label":"a"})", true},
      {R"({"kind":"Window","label":"a"})", R"({"kind":"Any"})", true},
      {R"({"kind":"App"})", R"({"kind":"App"})", true},
      {R"({"kind":"App"})", R"({"kind":"Window","label":"a"})", false},
      {R"({"kind":"Window","label":"a"})", R"({"kind":"Window","label":"a"})", true},
      {R"({"kind":"Window","label":"a"})", R"({"kind":"Window","label":"b"})", false},
      {R"({"kind":"Window","label":"a"})", R"({"kind":"Webview","label":"a"})", false},
      {R"({"kind":"Webview","label":"a"})", R"({"kind":"WebviewWindow","label":"a"})", true},
      {R"({"kind":"AnyLabel","label":"a"})", R"({"kind":"Webview","label":"a"})", true},
      {R"({"kind":"Window","label":"a"})", R"({"kind":"AnyLabel","label":"a"})", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(event_target_matches(t(c.emitted), t(c.listener)), c.matches)
        << c.emitted << " -> " << c.listener;
}

TEST(EventScripts, ListenScriptRecordsTheListenerInThePage) {
  const EventTarget target{EventTarget::Kind::Window, "main"};
  // Both scripts run in one page, so the second must add to the record that the first one made.
  // The default target {} of listener 5 shows up as kind Any.
  const std::string script = listen_script("tarmel://focus", 4, target, 99) + ";\n" +
                             listen_script("tarmel://focus", 5, {}, 100);
  const auto run = run_page_script(script);
  ASSERT_EQ(run.syntax_error, "");
  ASSERT_EQ(run.exception, "");
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.listeners,
            json::parse(R"({"tarmel://focus":{"4":{"target":{"kind":"Window","label":"main"},
                            "handlerId":99},"5":{"target":{"kind":"Any"},"handlerId":100}}})"));
}

TEST(EventScripts, DeliveryScriptCallsTheDispatchFunctionOnce) {
  // The payload tries to close the string and the call around it. It carries U+2028 twice, as a
  // JSON escape and as raw bytes; the raw bytes need an ordinary literal in the middle, since raw
  // literals do not process \x escapes.
  const std::string payload = R"({"text":"'); alert(1); //","sep":"\u2028","raw":"x)"
                              "\xE2\x80\xA8"
                              R"("})";
  const auto run = run_page_script(delivery_script("a:b/c-d_e", payload, {3, 9}));
  ASSERT_EQ(run.syntax_error, "");
  ASSERT_EQ(run.exception, "");
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0]["fn"], "dispatch");
  EXPECT_EQ(run.calls[0]["event"],
            (json{{"event", "a:b/c-d_e"}, {"payload", json::parse(payload)}}));
  EXPECT_EQ(run.calls[0]["ids"], json::parse("[3,9]"));
  // The exact text also pins the guard "fn &&": in a page without the dispatch function the script
  // does nothing instead of throwing.
  EXPECT_EQ(
      delivery_script("e", "null", {1}),
      "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
      "fn({event: 'e', payload: null}, [1]) })()");
}

TEST(ListenerRegistry, CollectsPerWebViewAndRemovesById) {
  ListenerRegistry registry;
  const auto a = registry.next_id();
  const auto b = registry.next_id();
  const auto c = registry.next_id();
  EXPECT_EQ(b, a + 1);
  registry.add("main", "e", a, {});
  registry.add("imp", "e", b, {EventTarget::Kind::Window, "imp"});
  registry.add("imp", "other", c, {});
  // With no target nothing is filtered, so the two web views that listen to "e" give one entry
  // each; the listener for "other" stays out.
  auto all = registry.collect("e", nullptr);
  ASSERT_EQ(all.size(), 2u);
  const EventTarget to_main{EventTarget::Kind::Window, "main"};
  // The listener in "main" has the default target Any and so matches; the one in "imp" asked for
  // Window "imp" and does not.
  auto targeted = registry.collect("e", &to_main);
  ASSERT_EQ(targeted.size(), 1u);
  EXPECT_EQ(targeted[0].web_view_label, "main");
  registry.remove("e", a);
  all = registry.collect("e", nullptr);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].ids, std::vector<std::uint32_t>{b});

  // Cleared, it is as newly made: no listener of any web view, ids from 0 again.
  registry.clear();
  EXPECT_TRUE(registry.collect("e", nullptr).empty());
  EXPECT_TRUE(registry.collect("other", nullptr).empty());
  EXPECT_EQ(registry.next_id(), 0u);
}

}  // namespace
}  // namespace tarmel::bridge
