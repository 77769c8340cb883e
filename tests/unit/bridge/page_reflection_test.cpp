// A hostile page's reflection tricks against the scripts that the shell puts into every page
// (tests/support/page_reflection_attacks.js holds the tricks; the end-to-end tests run the same
// in the shell's web view), in a stand-in document under JavaScriptCore, the Linux web view's
// engine, and under V8, the Windows web view's, through Node.js. JavaScriptCore has no
// stack-trace API that hands out functions; V8 has (Error.prepareStackTrace with getFunction),
// and its `caller` passes over built-ins to the nearest function of a script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/answer_scripts.h"
#include "bridge/events.h"
#include "bridge/injected_scripts.h"
#include "bridge/page_interface.h"
#include "tests/support/page_script_checker.h"

namespace tarmel::bridge {
namespace {

const InvokeKey KEY = InvokeKey::from_text("0123456789abcdefghij");

std::vector<std::string> injected() {
  std::vector<std::string> out;
  for (const auto& script : injected_scripts(KEY, {"main", "main"}, "brownfield"))
    out.push_back(script.source);
  return out;
}

// Runs the tricks; an event goes to the stand-in document's listeners of its type.
const std::string RUN_ATTACKS = R"(
var __attacks = pageReflectionAttacks(window.)" +
                                std::string(BRIDGE_OBJECT) + R"(,
    window.)" + std::string(EVENT_SUPPORT_OBJECT) +
                                ", " + js_string_literal(LISTENERS_OBJECT) + R"(,
    function (on, type, event) {
  /* PAGE_CODE */
  for (var i = 0; i < __listeners.length; i++) {
    if (__listeners[i].on === on && __listeners[i].type === type) __listeners[i].listener(event);
  }
});
)";

// What one row of the tricks got: nothing of the shell's functions, no value of the page
// turned into text, no field read twice, and never the key.
void expect_nothing_reached(const nlohmann::json& outcome) {
  ASSERT_TRUE(outcome.is_array()) << outcome;
  ASSERT_GT(outcome.size(), 100u) << outcome;
  for (const auto& row : outcome) {
    SCOPED_TRACE(row["row"].get<std::string>() + ", " + row["trick"].get<std::string>());
    EXPECT_EQ(row["reached"], nlohmann::json::array());
    EXPECT_EQ(row["conversions"], 0);
    for (const auto& [field, reads] : row["reads"].items()) EXPECT_LE(reads, 1) << field;
    for (const auto& seen : row["seen"])
      EXPECT_EQ(seen.get<std::string>().find(KEY.text()), std::string::npos) << seen;
  }
}

struct Transport {
  const char* name;
  testing::HostIntrinsics host;
  bool protocol_blocked;
};
constexpr Transport TRANSPORTS[] = {
    {"custom protocol, built-ins from the host", testing::HostIntrinsics::TakenAtCreation, false},
    {"custom protocol, built-ins taken at injection", testing::HostIntrinsics::Absent, false},
    {"message transport", testing::HostIntrinsics::TakenAtCreation, true},
};

std::vector<std::string> attacked_page(const Transport& transport) {
  std::vector<std::string> scripts;
  if (transport.protocol_blocked) scripts.push_back("__protocolBlocked = true;");
  for (std::string& script : injected()) scripts.push_back(std::move(script));
  scripts.emplace_back(testing::PAGE_REFLECTION_ATTACKS_SCRIPT);
  scripts.emplace_back(RUN_ATTACKS);
  return scripts;
}

TEST(PageReflection, NoTrickOfThePageReachesTheShellsFunctionsOrTheKey) {
  for (const Transport& transport : TRANSPORTS) {
    SCOPED_TRACE(transport.name);
    const auto outcome =
        testing::run_in_stub_document(attacked_page(transport), "__attacks", transport.host);
    ASSERT_FALSE(outcome.contains("error")) << outcome;
    expect_nothing_reached(outcome);
  }
}

TEST(PageReflection, NoTrickOfThePageReachesTheShellsFunctionsOrTheKeyInV8) {
  for (const Transport& transport : TRANSPORTS) {
    SCOPED_TRACE(transport.name);
    std::string why;
    const auto outcome = testing::run_in_v8_stub_document(attacked_page(transport), "__attacks",
                                                          transport.host, why);
    if (!outcome) GTEST_SKIP() << why;
    ASSERT_FALSE(outcome->contains("error")) << *outcome;
    expect_nothing_reached(*outcome);
  }
}

// The scripts that the shell evaluates later in the page (a listener's record, the fetch of an
// answer from the channel) call built-ins that the page may have replaced by then: the page's
// function finds no caller of the shell's.
TEST(PageReflection, ReplacedBuiltInsFindNoCallerInTheShellsLaterScripts) {
  const std::string poison = R"(
    var __reached = [];
    function __poison(object, name) {
      /* PAGE_CODE */
      var original = object[name];
      object[name] = function () {
        /* PAGE_CODE */
        var caller = null;
        try { caller = arguments.callee.caller; } catch (e) {}
        if (typeof caller === 'function' &&
            Function.prototype.toString.call(caller).indexOf('PAGE' + '_CODE') < 0)
          __reached.push(Function.prototype.toString.call(caller).slice(0, 80));
        return original.apply(this, arguments);
      };
    }
    __poison(Object, 'defineProperty');
    __poison(Promise.prototype, 'then');
  )";
  const std::string later[] = {
      listen_script("ereignis", 3, {}, 4),
      channel_fetch_script(5, 6),
  };
  for (const std::string& script : later) {
    SCOPED_TRACE(script.substr(0, 80));
    std::vector<std::string> scripts = injected();
    scripts.push_back(poison);
    scripts.push_back(script);
    EXPECT_EQ(testing::run_in_stub_document(scripts, "__reached"), nlohmann::json::array());
    std::string why;
    const auto in_v8 = testing::run_in_v8_stub_document(
        scripts, "__reached", testing::HostIntrinsics::TakenAtCreation, why);
    if (in_v8) {
      EXPECT_EQ(*in_v8, nlohmann::json::array()) << "in V8";
    }
  }
}

}  // namespace
}  // namespace tarmel::bridge
