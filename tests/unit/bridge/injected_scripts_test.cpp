// The injected page scripts, filled for one web view and run in a stand-in document.
#include "bridge/injected_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/page_script_checker.h"

namespace tarmel::bridge {
namespace {

const InvokeKey KEY = InvokeKey::from_text("0123456789abcdefghij");

std::vector<std::string> sources(const platform::WebViewContext& web_view) {
  std::vector<std::string> out;
  for (const auto& script : injected_scripts(KEY, web_view, "brownfield"))
    out.push_back(script.source);
  return out;
}

nlohmann::json run(std::string_view expression,
                   const platform::WebViewContext& web_view = {"main", "main"}) {
  return testing::run_in_stub_document(sources(web_view), expression);
}

TEST(InjectedScripts, EveryPlaceholderIsFilled) {
  for (const std::string& source : sources({"main", "main"}))
    EXPECT_EQ(source.find("__TEMPLATE_"), std::string::npos) << source;
}

TEST(InjectedScripts, LabelsArriveAsPlainTextWhateverTheyHold) {
  const std::string hostile = "a'b\"c\\d</script>\u2028e${x}`";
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
    EXPECT_TRUE(request["headers"].contains("tarmel-callback")) << c.call;
    EXPECT_TRUE(request["headers"].contains("tarmel-error")) << c.call;
    EXPECT_EQ(request["body"], c.body) << c.call;
  }
}

TEST(InjectedScripts, ThePageCannotReplaceOrDeleteTheBridge) {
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
  auto warnings = run("(__TARMEL_INTERNALS__.runCallback(42, 'late'), __warnings)");
  ASSERT_EQ(warnings.size(), 1u) << warnings;
  EXPECT_NE(warnings[0].get<std::string>().find("42"), std::string::npos);
}

}  // namespace
}  // namespace tarmel::bridge
