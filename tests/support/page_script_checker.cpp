#include "tests/support/page_script_checker.h"

#include <jsc/jsc.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "bridge/page_interface.h"
#include "platform/page_intrinsics.h"

namespace tarmel::testing {

namespace {

// Sets up the page that every run_page_script shares, once per page. Making a JavaScriptCore
// context (a new global object with all its built-ins) costs far more than running a script,
// and fuzzers run thousands of scripts; so one page serves them all, and every run starts from
// a page as good as new:
// - Every built-in object is frozen (those reachable from the global object, and those that
//   only syntax or iteration reaches), so that no script can change one.
// - `begin` makes the page's own objects afresh before each run: `window` (a new object whose
//   prototype is the global object, so that window.JSON and the like are found), the bridge
//   object and dispatch function on it, and `console`. They record into this run's list.
// - The script runs as the body of a function called with the global object as `this`, so
//   that its top-level let, const and class stay its own (they would not show on the global
//   object). Its var and function declarations do not become globals either; the scripts under
//   test reach the page through `window` alone.
// - `finish` reads the run's calls and listeners, then compares the global object's own
//   properties with those the page was made with (window and console: with this run's); a
//   change, a new global among them, means the page is thrown away and the next run gets a new
//   one. RegExp's last-match values, kept per page, are reset by `begin`. Only an indirect eval
//   can leave a top-level let, const or class behind, which nothing sees; no script the shell
//   makes uses eval.
// Called with the names of the bridge object, the dispatch function and the listeners object;
// returns [begin(invoke result JSON text), finish() -> JSON text {calls, listeners, clean}].
constexpr std::string_view PAGE_SETUP = R"JS(
(function (bridgeName, dispatchName, listenersName) {
  'use strict';
  const getPrototypeOf = Reflect.getPrototypeOf;
  const ownKeys = Reflect.ownKeys;
  const describe = Reflect.getOwnPropertyDescriptor;
  const isExtensible = Reflect.isExtensible;
  const define = Reflect.defineProperty;
  const is = Object.is;

  const seen = new Set([globalThis]);
  const builtIns = [];
  const reach = (value) => {
    if ((typeof value === 'object' && value !== null) || typeof value === 'function') {
      if (!seen.has(value)) {
        seen.add(value);
        builtIns.push(value);
      }
    }
  };
  const reachFrom = (object) => {
    reach(getPrototypeOf(object));
    for (const key of ownKeys(object)) {
      const property = describe(object, key);
      reach(property.value);
      reach(property.get);
      reach(property.set);
    }
  };
  [getPrototypeOf([][Symbol.iterator]()), getPrototypeOf(new Map().entries()),
   getPrototypeOf(new Set().values()), getPrototypeOf(''[Symbol.iterator]()),
   getPrototypeOf(/(?:)/[Symbol.matchAll]('')), getPrototypeOf(function* () {}),
   getPrototypeOf(async function () {}), getPrototypeOf(async function* () {})].forEach(reach);
  reachFrom(globalThis);
  for (let i = 0; i < builtIns.length; i++) {
    reachFrom(builtIns[i]);
    Object.freeze(builtIns[i]);
  }

  globalThis.window = undefined;
  globalThis.console = undefined;
  const globalPrototype = getPrototypeOf(globalThis);
  const globalKeys = ownKeys(globalThis);
  const globalProperties = globalKeys.map((key) => describe(globalThis, key));

  const record = (value) =>
    value instanceof ArrayBuffer ? { arrayBuffer: Array.from(new Uint8Array(value)) } : value;
  // Every own property, enumerable or not. Members are set as a page would set them: a
  // "__proto__" member sets the prototype.
  const dump = (o) => {
    if (o === null || typeof o !== 'object') return o;
    const r = {};
    Object.getOwnPropertyNames(o).forEach((k) => {
      const value = dump(o[k]);
      if (k === '__proto__') r[k] = value;
      else define(r, k, { value, writable: true, enumerable: true, configurable: true });
    });
    return r;
  };

  let run = null;
  const begin = (invokeResult) => {
    /(?:)/.exec('');  // RegExp.lastMatch, RegExp.$1 and the like: empty again
    const calls = [];
    const window = Object.create(globalThis);
    window[bridgeName] = {
      runCallback: function (id, data) { calls.push({ fn: 'runCallback', id: id, data: record(data) }); },
      invoke: function (cmd, payload, options) {
        calls.push({ fn: 'invoke', cmd: cmd, payload: payload, options: options });
        return Promise.resolve(record(JSON.parse(invokeResult)));
      },
    };
    window[dispatchName] = function (event, ids) {
      calls.push({ fn: 'dispatch', event: event, ids: ids });
    };
    const console = { error: function (message) { calls.push({ fn: 'console.error', message: message }); } };
    globalThis.window = window;
    globalThis.console = console;
    run = { calls, window, console };
  };

  const unchanged = () => {
    if (getPrototypeOf(globalThis) !== globalPrototype || !isExtensible(globalThis)) return false;
    const keys = ownKeys(globalThis);
    if (keys.length !== globalKeys.length) return false;
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i];
      if (key !== globalKeys[i]) return false;
      const now = describe(globalThis, key);
      const then = globalProperties[i];
      const value = key === 'window' ? run.window : key === 'console' ? run.console : then.value;
      if (!is(now.value, value) || now.get !== then.get || now.set !== then.set ||
          now.writable !== then.writable || now.enumerable !== then.enumerable ||
          now.configurable !== then.configurable) return false;
    }
    return true;
  };

  // The script may have handed over objects with getters, which run while they are read: the
  // page is checked after reading.
  const finish = () => {
    const calls = JSON.stringify(run.calls);
    const listeners = JSON.stringify(dump(run.window[listenersName] ?? null));
    return '{"calls":' + calls + ',"listeners":' + listeners + ',"clean":' + unchanged() + '}';
  };
  return [begin, finish];
})
)JS";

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

// A page serves this many runs, then is replaced. JavaScriptCore keeps what a syntax check
// leaves until a full collection, which runs of small scripts seldom bring about, so a page
// grows by about a kilobyte a run; a page with a virtual machine of its own gives all of that
// back when it goes. Making a page costs about as much as a few hundred runs.
constexpr int RUNS_PER_PAGE = 10000;

struct StubPage {
  JSCVirtualMachine* machine = nullptr;
  JSCContext* context = nullptr;
  JSCValue* begin = nullptr;
  JSCValue* finish = nullptr;
  int runs = 0;

  ~StubPage() {
    if (begin) g_object_unref(begin);
    if (finish) g_object_unref(finish);
    if (context) g_object_unref(context);
    if (machine) g_object_unref(machine);
  }
};

// The page that runs share; see PAGE_SETUP. Never freed at exit: JavaScriptCore may already
// be shutting down then.
StubPage* current_page = nullptr;

// The shared page, made when there is none; nothing when setting it up failed (`error` says
// why).
StubPage* shared_page(std::string& error) {
  if (current_page != nullptr) return current_page;
  auto made = std::make_unique<StubPage>();
  made->machine = jsc_virtual_machine_new();
  made->context = jsc_context_new_with_virtual_machine(made->machine);
  JSCValue* setup = jsc_context_evaluate(made->context, PAGE_SETUP.data(),
                                         static_cast<gssize>(PAGE_SETUP.size()));
  const std::string bridge(bridge::BRIDGE_OBJECT);
  const std::string dispatch(bridge::LISTENERS_FUNCTION);
  const std::string listeners(bridge::LISTENERS_OBJECT);
  JSCValue* functions =
      jsc_value_function_call(setup, G_TYPE_STRING, bridge.c_str(), G_TYPE_STRING, dispatch.c_str(),
                              G_TYPE_STRING, listeners.c_str(), G_TYPE_NONE);
  g_object_unref(setup);
  made->begin = jsc_value_object_get_property_at_index(functions, 0);
  made->finish = jsc_value_object_get_property_at_index(functions, 1);
  g_object_unref(functions);
  error = exception_text(made->context);
  if (!error.empty()) return nullptr;
  current_page = made.release();
  return current_page;
}

// Throws the shared page away; the next run gets a new one.
void drop_shared_page() {
  delete current_page;
  current_page = nullptr;
}

}  // namespace

PageScriptRun run_page_script(std::string_view script, std::string_view invoke_result) {
  PageScriptRun run;
  std::string error;
  StubPage* page = shared_page(error);
  if (page == nullptr) {
    run.exception = "stub page: " + error;
    return run;
  }
  JSCContext* context = page->context;
  const std::string code(script);

  JSCException* syntax = nullptr;
  if (jsc_context_check_syntax(context, code.c_str(), static_cast<gssize>(code.size()),
                               JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 1,
                               &syntax) != JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
    run.syntax_error = syntax ? jsc_exception_get_message(syntax) : "syntax error";
    if (syntax) g_object_unref(syntax);
    return run;
  }

  const std::string result(invoke_result);
  g_object_unref(jsc_value_function_call(page->begin, G_TYPE_STRING, result.c_str(), G_TYPE_NONE));
  if (auto e = exception_text(context); !e.empty()) {
    run.exception = "stub page: " + e;
    drop_shared_page();
    return run;
  }
  // The script parses on its own, so as a function body it is the same statements; the line
  // break keeps a trailing line comment from swallowing the closing brace.
  const std::string body = "(function () {\n" + code + "\n}).call(globalThis)";
  g_object_unref(jsc_context_evaluate(context, body.c_str(), static_cast<gssize>(body.size())));
  run.exception = exception_text(context);

  JSCValue* finished = jsc_value_function_call(page->finish, G_TYPE_NONE);
  char* text = jsc_value_to_string(finished);
  g_object_unref(finished);
  const std::string finish_error = exception_text(context);
  const auto outcome = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!finish_error.empty() || outcome.is_discarded()) {
    if (run.exception.empty()) {
      run.exception = finish_error.empty() ? "the recorded calls are not JSON"
                                           : "reading the recorded calls: " + finish_error;
    }
    drop_shared_page();
    return run;
  }
  run.calls = outcome["calls"];
  run.listeners = outcome["listeners"];
  if (outcome["clean"] != true || ++page->runs == RUNS_PER_PAGE) drop_shared_page();
  return run;
}

namespace {

// Its functions stand in for the engine's built-ins, so they are strict: no page function that
// they call finds them as its caller.
constexpr std::string_view STUB_DOCUMENT = R"(
'use strict';
var window = globalThis;
var __fetches = [];
var __warnings = [];
globalThis.console = { warn: function () { __warnings.push(Array.from(arguments).join(' ')); },
                       error: function () {} };
var __listeners = [];
globalThis.document = { readyState: 'complete', addEventListener: function (type, listener) {
  __listeners.push({ on: 'document', type: type, listener: listener }); } };
globalThis.Node = function Node() {};
globalThis.Element = function Element() {};
globalThis.addEventListener = function (type, listener) {
  __listeners.push({ on: 'window', type: type, listener: listener }); };
Object.defineProperty(globalThis, 'crypto', { configurable: true, writable: true, value: {
  getRandomValues: function (a) {
    for (var i = 0; i < a.length; i++) a[i] = Math.floor(Math.random() * 4294967296);
    return a; } } });
// Like the engine's, its methods ask for the object's own slot (here: a set of the objects it
// made), never for a property that a page could serve.
var __madeHeaders = new WeakSet();
globalThis.Headers = function (init) {
  __madeHeaders.add(this);
  var values = Object.create(null);
  Object.keys(init || {}).forEach(function (k) { values[k.toLowerCase()] = String(init[k]); });
  Object.defineProperty(this, '__values', { value: values });
};
Headers.prototype.set = function (k, v) { this.__values[k.toLowerCase()] = String(v); };
Headers.prototype.append = function (k, v) {
  var name = k.toLowerCase(), values = this.__values;
  values[name] = name in values ? values[name] + ', ' + v : String(v);
};
Headers.prototype.get = function (k) { return this.__values[k.toLowerCase()]; };
Headers.prototype.forEach = function (f) {
  if (!__madeHeaders.has(this)) throw new TypeError('not a Headers object');
  var values = this.__values;
  Object.keys(values).forEach(function (k) { f(values[k], k, this); }, this);
};
function __headerRecord(headers) {
  var record = {};
  if (headers instanceof Headers) headers = headers.__values;
  Object.keys(headers || {}).forEach(function (k) { record[k.toLowerCase()] = String(headers[k]); });
  return record;
}
globalThis.fetch = function (url, init) {
  // As the engine's fetch does, it reads the members of its init that it was not given.
  void init.signal; void init.mode;
  if (globalThis.__protocolBlocked) return Promise.reject(new TypeError('blocked'));
  __fetches.push({ url: url, method: init.method, headers: __headerRecord(init.headers),
                   body: typeof init.body === 'string' ? init.body
                                                       : Array.from(new Uint8Array(init.body.buffer || init.body)) });
  return new Promise(function () {});
};
)";

// The host message object, defined last, once the stub's built-ins are in place.
std::string host_message_object(HostIntrinsics host) {
  std::string members = "postMessage: function (s) { __posted.push(s); }";
  if (host == HostIntrinsics::TakenAtCreation)
    members += ", " + std::string(platform::PAGE_INTRINSICS_MEMBER) + ": " +
               platform::PAGE_INTRINSICS_SCRIPT;
  return "var __posted = [];\nObject.defineProperty(globalThis, 'ipc', { value: Object.freeze({ " +
         members + " }) });\n";
}

}  // namespace

nlohmann::json run_in_stub_document(const std::vector<std::string>& scripts,
                                    std::string_view expression, HostIntrinsics host) {
  JSCContext* context = jsc_context_new();
  std::vector<std::string> sources{std::string(STUB_DOCUMENT) + host_message_object(host)};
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

namespace {

// Runs the scripts of a JSON file {scripts, expression} one after another as scripts of their
// own in Node's realm (vm.runInThisContext, as a page runs its scripts), then, once the promise
// jobs have run, writes JSON.stringify of the expression, or {"error": text}, to standard output.
constexpr std::string_view V8_DRIVER = R"JS(
'use strict';
const vm = require('vm');
const fs = require('fs');
const write = process.stdout.write.bind(process.stdout);
const stringify = JSON.stringify;
const { scripts, expression } = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
try {
  for (const source of scripts) vm.runInThisContext(source);
} catch (e) {
  write(stringify({ error: String(e && e.message) }));
  process.exit(0);
}
setImmediate(() => {
  try {
    write(vm.runInThisContext('JSON.stringify(' + expression + ')'));
  } catch (e) {
    write(stringify({ error: String(e && e.message) }));
  }
  process.exit(0);
});
)JS";

}  // namespace

std::optional<nlohmann::json> run_in_v8_stub_document(const std::vector<std::string>& scripts,
                                                      std::string_view expression,
                                                      HostIntrinsics host, std::string& error) {
#ifndef TARMEL_NODE
  error = "the build found no Node.js";
  return std::nullopt;
#else
  namespace fs = std::filesystem;
  std::vector<std::string> sources{std::string(STUB_DOCUMENT) + host_message_object(host)};
  sources.insert(sources.end(), scripts.begin(), scripts.end());
  std::string folder_name = (fs::temp_directory_path() / "tarmel-v8-XXXXXX").string();
  if (mkdtemp(folder_name.data()) == nullptr) {
    error = "no temporary folder";
    return std::nullopt;
  }
  const fs::path folder = folder_name;
  std::ofstream(folder / "driver.js") << V8_DRIVER;
  std::ofstream(folder / "input.json")
      << nlohmann::json{{"scripts", sources}, {"expression", std::string(expression)}}.dump();
  const std::string command = std::string(TARMEL_NODE) + " " + (folder / "driver.js").string() +
                              " " + (folder / "input.json").string();
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    pclose(pipe);
  }
  fs::remove_all(folder);
  auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (parsed.is_discarded()) return nlohmann::json{{"error", "Node.js wrote no JSON: " + output}};
  return parsed;
#endif
}

}  // namespace tarmel::testing
