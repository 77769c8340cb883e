// Runs a script that the shell would evaluate in a page, in JavaScriptCore, against a stub page:
// a bridge object, a console and an event dispatch function that record every call made to
// them. Tests use it to check that a generated script is valid JavaScript and makes exactly the
// intended call. Runs share one JavaScriptCore context, and each starts from a page as good as
// new: nothing one script leaves behind reaches the next (page_script_checker.cpp says how).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarmel::testing {

struct PageScriptRun {
  std::string syntax_error;  // empty when the script parses
  std::string exception;     // empty when it ran without throwing
  // The recorded calls, in order: {"fn": "runCallback", "id": 7, "data": ...},
  // {"fn": "invoke", "cmd": ..., "payload": ..., "options": ...}, {"fn": "console.error",
  // "message": ...}, {"fn": "dispatch", "event": {...}, "ids": [...]}. An ArrayBuffer argument
  // is recorded as {"arrayBuffer": [bytes]}.
  nlohmann::json calls;
  // The page's listeners object after the run with all own properties, enumerable or not, as
  // JSON (null when absent).
  nlohmann::json listeners;
};

// `invoke_result` is the JSON text that the stub invoke resolves with. The script reaches the
// stub through `window`, a fresh object per run whose prototype is the global object.
PageScriptRun run_page_script(std::string_view script, std::string_view invoke_result = "null");

// What the stub document's host message object carries besides `postMessage`.
enum class HostIntrinsics {
  // The record of the built-ins taken when the realm was created, as the Linux back end's web
  // process extension hands it over (platform/page_intrinsics.h).
  TakenAtCreation,
  // Nothing: the transport takes the record itself.
  Absent,
};

// Runs `scripts` in order in a fresh context that stands in for a document (window, document,
// crypto, Headers, a fetch that records its calls in `__fetches` and never settles, and the host
// message object `window.ipc`, whose `postMessage` records each string in `__posted`), then
// evaluates `expression` and returns JSON.stringify of its value. A syntax error or exception
// comes back as {"error": "<text>"}.
nlohmann::json run_in_stub_document(const std::vector<std::string>& scripts,
                                    std::string_view expression,
                                    HostIntrinsics host = HostIntrinsics::TakenAtCreation);

// The same in V8, the engine of the Windows back end's web view, through Node.js (the build's
// TARMEL_NODE): the same stand-in document, each script run as a script of its own in one
// realm, the expression read once the scripts' promise jobs have run. Nothing when the build
// found no Node.js (`error` then says so).
std::optional<nlohmann::json> run_in_v8_stub_document(const std::vector<std::string>& scripts,
                                                      std::string_view expression,
                                                      HostIntrinsics host, std::string& error);

// tests/support/page_reflection_attacks.js: defines pageReflectionAttacks(bridge, eventSupport,
// dispatch), the reflection tricks of a hostile page at every place where it hands the bridge
// a value. Shared with the end-to-end tests.
extern const std::string_view PAGE_REFLECTION_ATTACKS_SCRIPT;

}  // namespace tarmel::testing
