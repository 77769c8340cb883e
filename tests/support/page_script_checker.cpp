#include "tests/support/page_script_checker.h"

#include <jsc/jsc.h>

#include "bridge/page_interface.h"

namespace tarmel::testing {

namespace {

std::string stub_page(std::string_view invoke_result) {
  std::string bridge(bridge::BRIDGE_OBJECT);
  std::string dispatch(bridge::LISTENERS_FUNCTION);
  return R"(
var window = globalThis;
function __dump(o) {
  if (o === null || typeof o !== 'object') return o;
  var r = {};
  Object.getOwnPropertyNames(o).forEach(function (k) { r[k] = __dump(o[k]); });
  return r;
}
var __calls = [];
function __record(value) {
  return value instanceof ArrayBuffer ? { arrayBuffer: Array.from(new Uint8Array(value)) } : value;
}
globalThis.console = { error: function (message) { __calls.push({ fn: 'console.error', message: message }); } };
window[')" +
         bridge + R"('] = {
  runCallback: function (id, data) { __calls.push({ fn: 'runCallback', id: id, data: __record(data) }); },
  invoke: function (cmd, payload, options) {
    __calls.push({ fn: 'invoke', cmd: cmd, payload: payload, options: options });
    return Promise.resolve(__record()" +
         std::string(invoke_result) + R"());
  },
};
window[')" +
         dispatch +
         R"('] = function (event, ids) { __calls.push({ fn: 'dispatch', event: event, ids: ids }); };
)";
}

std::string exception_text(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  if (exception == nullptr) return {};
  std::string text = jsc_exception_get_message(exception);
  jsc_context_clear_exception(context);
  return text.empty() ? "exception" : text;
}

std::string evaluate_to_string(JSCContext* context, const std::string& code) {
  JSCValue* value = jsc_context_evaluate(context, code.c_str(), static_cast<gssize>(code.size()));
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  g_object_unref(value);
  return out;
}

}  // namespace

PageScriptRun run_page_script(std::string_view script, std::string_view invoke_result) {
  PageScriptRun run;
  // One virtual machine for every run: a fresh context in it is a new page, and far cheaper
  // to make than a context with a machine of its own (fuzzers run thousands of scripts).
  static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
  JSCContext* context = jsc_context_new_with_virtual_machine(machine);
  const std::string code(script);

  JSCException* syntax = nullptr;
  if (jsc_context_check_syntax(context, code.c_str(), static_cast<gssize>(code.size()),
                               JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 1,
                               &syntax) != JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
    run.syntax_error = syntax ? jsc_exception_get_message(syntax) : "syntax error";
    if (syntax) g_object_unref(syntax);
    g_object_unref(context);
    return run;
  }

  const std::string stub = stub_page(invoke_result);
  g_object_unref(jsc_context_evaluate(context, stub.c_str(), static_cast<gssize>(stub.size())));
  if (auto e = exception_text(context); !e.empty()) {
    run.exception = "stub page: " + e;
    g_object_unref(context);
    return run;
  }
  g_object_unref(jsc_context_evaluate(context, code.c_str(), static_cast<gssize>(code.size())));
  run.exception = exception_text(context);

  run.calls = nlohmann::json::parse(evaluate_to_string(context, "JSON.stringify(__calls)"));
  const std::string listeners =
      evaluate_to_string(context, "JSON.stringify(__dump(window['" +
                                      std::string(bridge::LISTENERS_OBJECT) + "'] ?? null))");
  run.listeners = nlohmann::json::parse(listeners);
  g_object_unref(context);
  return run;
}

namespace {

constexpr std::string_view STUB_DOCUMENT = R"(
var window = globalThis;
var __fetches = [];
var __warnings = [];
globalThis.console = { warn: function () { __warnings.push(Array.from(arguments).join(' ')); },
                       error: function () {} };
globalThis.document = { readyState: 'complete', addEventListener: function () {} };
globalThis.addEventListener = function () {};
globalThis.crypto = { getRandomValues: function (a) {
  for (var i = 0; i < a.length; i++) a[i] = Math.floor(Math.random() * 4294967296);
  return a; } };
globalThis.Headers = function (init) {
  var values = {};
  Object.keys(init || {}).forEach(function (k) { values[k.toLowerCase()] = String(init[k]); });
  this.set = function (k, v) { values[k.toLowerCase()] = String(v); };
  this.get = function (k) { return values[k.toLowerCase()]; };
  this.all = function () { return values; };
};
globalThis.fetch = function (url, init) {
  __fetches.push({ url: url, method: init.method, headers: init.headers.all(),
                   body: typeof init.body === 'string' ? init.body
                                                       : Array.from(new Uint8Array(init.body.buffer || init.body)) });
  return new Promise(function () {});
};
)";

}  // namespace

nlohmann::json run_in_stub_document(const std::vector<std::string>& scripts,
                                    std::string_view expression) {
  JSCContext* context = jsc_context_new();
  std::vector<std::string> sources{std::string(STUB_DOCUMENT)};
  sources.insert(sources.end(), scripts.begin(), scripts.end());
  for (const std::string& source : sources) {
    g_object_unref(
        jsc_context_evaluate(context, source.c_str(), static_cast<gssize>(source.size())));
    if (auto e = exception_text(context); !e.empty()) {
      g_object_unref(context);
      return {{"error", e}};
    }
  }
  const std::string text =
      evaluate_to_string(context, "JSON.stringify(" + std::string(expression) + ")");
  auto e = exception_text(context);
  g_object_unref(context);
  if (!e.empty()) return {{"error", e}};
  return nlohmann::json::parse(text);
}

}  // namespace tarmel::testing
