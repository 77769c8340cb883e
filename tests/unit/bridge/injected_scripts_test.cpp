// The injected page scripts, filled for one web view and run in a stand-in document.
#include "bridge/injected_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/page_script_checker.h"

namespace tarmel::bridge {
namespace {

// A fixed key, so that a test can search for its exact text in whatever the page got to see.
const InvokeKey KEY = InvokeKey::from_text("0123456789abcdefghij");

// Gives the script sources in the order in which they are injected, which is the order they run
// in. The strings are fresh copies on each call, so a caller may move them out.
std::vector<std::string> sources(const platform::WebViewContext& web_view) {
  std::vector<std::string> out;
  for (const auto& script : injected_scripts(KEY, web_view, "brownfield"))
    out.push_back(script.source);
  return out;
}

// Runs the injected scripts in a new stub document, then evaluates the expression there and
// returns its value as JSON.
nlohmann::json run(std::string_view expression,
                   const platform::WebViewContext& web_view = {"main", "main"}) {
  return testing::run_in_stub_document(sources(web_view), expression);
}

TEST(InjectedScripts, EveryPlaceholderIsFilled) {
  // The search is for the common prefix of the placeholders, so one that is added to a script but
  // never filled in fails here without being listed.
  for (const std::string& source : sources({"main", "main"}))
    EXPECT_EQ(source.find("__TEMPLATE_"), std::string::npos) << source;
}

TEST(InjectedScripts, LabelsArriveAsPlainTextWhateverTheyHold) {
  // Holds what could end or change the text around it: both quotes, a backslash, a closing script
  // tag, the line separator U+2028, and the marks of a template literal.
  const std::string hostile = "a'b\"c\\d</script>\u2028e${x}`";
  // The two labels differ, so a mix-up of window and web view would show as well as a badly
  // escaped character.
  auto labels =
      run("[__TARMEL_INTERNALS__.metadata.currentWindow.label, "
          "__TARMEL_INTERNALS__.metadata.currentWebview.label]",
          {hostile, "view"});
  EXPECT_EQ(labels, nlohmann::json::array({hostile, "view"}));
}

TEST(InjectedScripts, ThePatternDescriptorIsTheConfiguredOneAndFrozen) {
  EXPECT_EQ(run("[__TARMEL_INTERNALS__.__TARMEL_PATTERN__, "
                "Object.isFrozen(__TARMEL_INTERNALS__.__TARMEL_PATTERN__)]"),
            nlohmann::json::parse(R"([{"pattern":"brownfield"}, true])"));
}

TEST(InjectedScripts, InvokePostsToTheProtocolWithKeyAndEncodedPayload) {
  struct Case {
    std::string call;
    std::string url;
    std::string content_type;
    nlohmann::json body;
  };
  // The command becomes one path segment, so ":" and "|" are percent-encoded. Within arguments a
  // Map turns into an object, byte buffers into arrays of numbers, and an object with the
  // __TARMEL_TO_IPC_KEY__ hook into what the hook returns. A byte array or a plain array as the
  // whole payload is sent as raw bytes instead. The JSON bodies here are string values, so they
  // are compared as exact text, key order included.
  const Case cases[] = {
      {"invoke('open_impersonation_window')", "ipc://localhost/open_impersonation_window",
       "application/json", "{}"},
      {"invoke('plugin:opener|open_url', {url: 'https://x'})",
       "ipc://localhost/plugin%3Aopener%7Copen_url", "application/json", R"({"url":"https://x"})"},
      {"invoke('c', {m: new Map([['k', 1]]), u: new Uint8Array([1, 2]), "
       "b: new Uint8Array([3]).buffer, h: {__TARMEL_TO_IPC_KEY__: () => 'hooked'}})",
       "ipc://localhost/c", "application/json", R"({"m":{"k":1},"u":[1,2],"b":[3],"h":"hooked"})"},
      {"invoke('c', new Uint8Array([7, 8]))", "ipc://localhost/c", "application/octet-stream",
       nlohmann::json::array({7, 8})},
      {"invoke('c', [9, 10])", "ipc://localhost/c", "application/octet-stream",
       nlohmann::json::array({9, 10})},
  };
  for (const Case& c : cases) {
    auto fetched = run("(__TARMEL_INTERNALS__." + c.call + ", __fetches)");
    ASSERT_TRUE(fetched.is_array() && fetched.size() == 1) << c.call << ": " << fetched;
    const auto& request = fetched[0];
    EXPECT_EQ(request["url"], c.url) << c.call;
    EXPECT_EQ(request["method"], "POST") << c.call;
    EXPECT_EQ(request["headers"]["content-type"], c.content_type) << c.call;
    EXPECT_EQ(request["headers"]["tarmel-invoke-key"], KEY.text()) << c.call;
    // The ids in these two headers are chosen by the page script, so only their presence is
    // checked.
    EXPECT_TRUE(request["headers"].contains("tarmel-callback")) << c.call;
    EXPECT_TRUE(request["headers"].contains("tarmel-error")) << c.call;
    EXPECT_EQ(request["body"], c.body) << c.call;
  }
}

// Page code that runs before a call and replaced a built-in or poisoned a prototype: whatever it
// is handed, on either transport, never holds the invoke key, and the call still goes out with it.
// So too when the poison was laid before the scripts were injected (by an opener on its pop-up's
// first, empty document, whose window the next document of the same origin keeps), as long as
// the host took the realm's built-ins when the realm was created.
TEST(InjectedScripts, APoisonedPageNeverSeesTheInvokeKey) {
  // Records every string reachable through own data properties of what the page was handed.
  const std::string watcher = R"(
    var __stringify = JSON.stringify, __call = Function.prototype.call,
        __apply = Function.prototype.apply, __names = Object.getOwnPropertyNames,
        __descriptor = Object.getOwnPropertyDescriptor, __seen = [];
    function __see(value, depth) {
      depth = depth || 0;
      if (typeof value === 'string') { __seen.push(value); return; }
      if (value === null || typeof value !== 'object' || depth > 4) return;
      __names(value).forEach(function (name) {
        __seen.push(name);
        var d = __descriptor(value, name);
        if (d && 'value' in d) __see(d.value, depth + 1);
      });
    }
  )";
  // As the real fetch does, the stand-in reads the members of its init that it was not given.
  const std::string reads_absent_members =
      "var __fetch = fetch; fetch = function (url, init) { void init.signal; void init.mode; "
      "return __fetch(url, init); };";
  // Undoes every poison, so that the outcome can be read.
  const std::string cure =
      "JSON.stringify = __stringify; Function.prototype.call = __call; "
      "Function.prototype.apply = __apply; delete Object.prototype.toJSON; "
      "delete Object.prototype.signal; delete Object.prototype.__TARMEL_TO_IPC_KEY__;";
  const std::string blocked_protocol = "__protocolBlocked = true;";
  // The poisons cover the ways a call could pass through page code: replaced transport functions,
  // a replaced serialiser, hooks and getters inherited from Object.prototype (which receive the
  // object as "this"), the instanceof check on Map, and the shared call and apply. They report
  // through __see, which works with the built-ins that the watcher saved.
  const std::string poisons[] = {
      "window.fetch = function (url, init) { __see(init); return new Promise(function () {}); };",
      "Headers.prototype.set = function (name, value) { __see([name, value]); };",
      "Headers.prototype.forEach = function (f) { __see(this); };",
      "JSON.stringify = function (value) { __see(value); return '{}'; };",
      "Object.prototype.__TARMEL_TO_IPC_KEY__ = function () { __see(this); return 1; };",
      "Object.defineProperty(Object.prototype, '__TARMEL_TO_IPC_KEY__', {configurable: true, "
      "get: function () { __see(this); } });",
      "Object.prototype.toJSON = function () { __see(this); return 1; };",
      "Object.defineProperty(Object.prototype, 'signal', {configurable: true, "
      "get: function () { __see(this); } });",
      "Object.defineProperty(Map, Symbol.hasInstance, { value: function (v) { __see(v); return "
      "false; } });",
      "Function.prototype.call = function () { __see(Array.from(arguments)); };",
      "Function.prototype.apply = function (self, args) { __see(args); };",
      "window.ipc.postMessage = function (s) { __see(s); };",
  };
  // The Map and the byte array send the call through the conversion of special values, and the
  // page's own header sends it through the merging of headers, so that the poisons on those paths
  // get their chance.
  const std::string invoke =
      "__TARMEL_INTERNALS__.invoke('c', {m: new Map([['k', 1]]), u: new Uint8Array([1])}, "
      "{headers: {'X-Page': 'p'}});";
  // One way to lay out a run: where the injected scripts get their built-ins from, and whether the
  // poison runs before them or after.
  struct Order {
    const char* name;
    testing::HostIntrinsics host;
    bool poisoned_first;
  };
  const Order orders[] = {
      {"poisoned after injection, built-ins from the host",
       testing::HostIntrinsics::TakenAtCreation, false},
      {"poisoned after injection, built-ins taken at injection", testing::HostIntrinsics::Absent,
       false},
      {"poisoned before injection, built-ins from the host",
       testing::HostIntrinsics::TakenAtCreation, true},
  };
  // Three orders, two transports and twelve poisons make 72 runs, each in a document of its own,
  // so no poison carries over into the next run.
  for (const Order& order : orders) {
    for (const bool blocked : {false, true}) {
      for (const std::string& poison : poisons) {
        SCOPED_TRACE(std::string(order.name) +
                     (blocked ? ", message transport, " : ", custom protocol, ") + poison);
        // The watcher must come first, because it saves the genuine built-ins before any poison
        // replaces them. The fetch wrapper also has to be in place before injection, so that the
        // injected scripts pick up the wrapped one.
        std::vector<std::string> scripts{watcher, reads_absent_members};
        if (blocked) scripts.push_back(blocked_protocol);
        if (order.poisoned_first) scripts.push_back(poison);
        for (std::string& script : sources({"main", "main"})) scripts.push_back(std::move(script));
        // When the poison comes late it shares a script with the call and runs right before it.
        // Joining the two texts works because every poison ends with a semicolon.
        scripts.push_back(order.poisoned_first ? invoke : poison + invoke);
        // Runs after the call and before the outcome is read; a toJSON or a JSON.stringify left
        // behind by the page would otherwise falsify the result itself.
        scripts.push_back(cure);
        // The strings seen are serialised in the page with the saved JSON.stringify and searched
        // as one text.
        auto outcome = testing::run_in_stub_document(
            scripts,
            "{seen: __stringify(__seen), fetches: __fetches, posted: __posted, "
            "document: __TARMEL_INTERNALS__.__TARMEL_DOCUMENT_ID__}",
            order.host);
        ASSERT_FALSE(outcome.contains("error")) << poison << ": " << outcome;
        ASSERT_TRUE(outcome["seen"].is_string()) << poison << ": " << outcome;
        // A plain search is enough, even for a key inside a longer string such as a whole posted
        // message: the key consists of digits and letters, which JSON escaping leaves as they are.
        EXPECT_EQ(outcome["seen"].get<std::string>().find(KEY.text()), std::string::npos)
            << (blocked ? "message transport, " : "custom protocol, ") << poison;
        if (blocked) {
          // Exactly one message must reach the real channel, even where the page has replaced
          // window.ipc.postMessage.
          ASSERT_EQ(outcome["posted"].size(), 1u) << poison << ": " << outcome;
          const auto message = nlohmann::json::parse(outcome["posted"][0].get<std::string>());
          EXPECT_EQ(message["__TARMEL_INVOKE_KEY__"], KEY.text()) << poison;
          // The message names its document, so that the answer runs there only.
          ASSERT_TRUE(outcome["document"].is_string()) << outcome;
          ASSERT_TRUE(message["options"].is_object()) << poison << ": " << message;
          EXPECT_EQ(outcome["document"].get<std::string>().size(), 32u);
          EXPECT_EQ(message["options"]["__TARMEL_DOCUMENT_ID__"], outcome["document"]) << poison;
        } else {
          // Exactly one request must go out, even where the page has replaced window.fetch, and it
          // carries the page's own header next to the key.
          ASSERT_EQ(outcome["fetches"].size(), 1u) << poison << ": " << outcome;
          EXPECT_EQ(outcome["fetches"][0]["headers"]["tarmel-invoke-key"], KEY.text()) << poison;
          EXPECT_EQ(outcome["fetches"][0]["headers"]["x-page"], "p") << poison;
        }
      }
    }
  }
}

TEST(InjectedScripts, ThePageCannotReplaceOrDeleteTheBridge) {
  // Each attempt has its own try, so that one that throws does not keep the next from being made.
  // The last value is the index among the window's enumerable keys: -1 means that the bridge does
  // not show up when a page lists them.
  auto kept = run(R"((function () {
    var bridge = __TARMEL_INTERNALS__, invoke = bridge.invoke;
    try { window.__TARMEL_INTERNALS__ = {}; } catch (e) {}
    try { delete window.__TARMEL_INTERNALS__; } catch (e) {}
    try { bridge.invoke = function () {}; } catch (e) {}
    try { delete bridge.invoke; } catch (e) {}
    try { window.isTarmel = false; } catch (e) {}
    return [window.__TARMEL_INTERNALS__ === bridge, bridge.invoke === invoke, window.isTarmel,
            Object.keys(window).indexOf('__TARMEL_INTERNALS__')];
  })())");
  EXPECT_EQ(kept, nlohmann::json::array({true, true, true, -1}));
}

TEST(InjectedScripts, AnAnswerWithoutAWaitingCallbackOnlyWarns) {
  // No call was made, so no callback waits under id 42. The answer must not throw, and the single
  // warning has to name the id.
  auto warnings = run("(__TARMEL_INTERNALS__.runCallback(42, 'late'), __warnings)");
  ASSERT_EQ(warnings.size(), 1u) << warnings;
  EXPECT_NE(warnings[0].get<std::string>().find("42"), std::string::npos);
}

}  // namespace
}  // namespace tarmel::bridge
