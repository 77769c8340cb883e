// The stub page that the bridge tests and fuzzers run scripts in is shared between runs; what one
// script leaves behind must not be seen by the next.
#include "tests/support/page_script_checker.h"

#include <gtest/gtest.h>

#include "bridge/page_interface.h"

namespace tarmel::bridge {
namespace {

using nlohmann::json;
using testing::run_page_script;

// Runs `expression` in a page and returns the value it hands to runCallback.
json value_in_next_page(const std::string& expression) {
  const auto run = run_page_script("window['" + std::string(BRIDGE_OBJECT) + "'].runCallback(1, " +
                                   expression + ")");
  EXPECT_EQ(run.exception, "") << expression;
  if (run.calls.size() != 1) return run.calls;
  return run.calls[0]["data"];
}

TEST(PageScriptChecker, EveryRunStartsFromAFreshPage) {
  struct Case {
    const char* leave;  // a script that changes its page
    const char* look;   // what the next page shows instead
    json fresh;
  };
  const Case cases[] = {
      {"leaked = 1", "typeof leaked", "undefined"},
      {"var leaked = 1", "typeof leaked", "undefined"},
      {"let leaked = 1", "typeof leaked", "undefined"},
      {"globalThis.leaked = 1", "typeof leaked", "undefined"},
      {"Array.prototype.leaked = 1", "typeof [].leaked", "undefined"},
      {"JSON.parse = function () { return 'leaked'; }", "JSON.parse('7')", 7},
      {"window.leaked = 1", "typeof window.leaked", "undefined"},
      {"console.leaked = 1", "typeof console.leaked", "undefined"},
      {"Object.defineProperty(globalThis, 'console', { value: 1, writable: false })",
       "typeof console.error", "function"},
      {"Object.defineProperty(window, '__internal_unstable_listeners_object_id__', "
       "{ value: { e: 1 } })",
       "typeof window['__internal_unstable_listeners_object_id__']", "undefined"},
  };
  for (const auto& c : cases) {
    const auto left = run_page_script(c.leave);
    EXPECT_EQ(left.exception, "") << c.leave;
    EXPECT_EQ(value_in_next_page(c.look), c.fresh) << c.leave;
  }
}

TEST(PageScriptChecker, ReportsSyntaxErrorsExceptionsAndListeners) {
  EXPECT_NE(run_page_script("runCallback(").syntax_error, "");
  EXPECT_NE(run_page_script("return 1").syntax_error, "");  // a script, not a function body
  EXPECT_NE(run_page_script("}); (function () {").syntax_error, "");
  EXPECT_EQ(run_page_script("undefinedFunction()").exception,
            "Can't find variable: undefinedFunction");
  const auto listen =
      run_page_script("Object.defineProperty(window, '" + std::string(LISTENERS_OBJECT) +
                      "', { value: Object.create(null) }); window['" +
                      std::string(LISTENERS_OBJECT) + "'].toString = 5 // a trailing comment");
  EXPECT_EQ(listen.exception, "");
  EXPECT_EQ(listen.listeners, (json{{"toString", 5}}));
}

}  // namespace
}  // namespace tarmel::bridge
