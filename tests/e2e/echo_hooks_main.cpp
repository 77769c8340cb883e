// A test build of the shell whose web views carry echoing page-bridge hooks, so the end-to-end
// tests can watch the platform's plumbing (custom scheme, posted messages, injected scripts)
// without the page bridge itself.
#include <cstdint>
#include <string>
#include <vector>

#include "src/shell_assembly.h"

namespace {

using namespace tarmel::platform;

// Injected into every page: calls the "ipc" scheme and posts a message once the page has
// loaded, and reports what it sees to the development server's probe.
constexpr char PAGE_SCRIPT[] = R"js(
addEventListener('load', function () {
  function report(facts) {
    facts.path = location.pathname;
    fetch('/__probe', {method: 'POST', body: JSON.stringify(facts)});
  }
  report({event: 'host', frozen: Object.isFrozen(window.ipc), type: typeof window.ipc.postMessage});
  fetch('ipc://localhost/echo', {method: 'POST', headers: {'X-Echo': 'yes'}, body: 'ping'})
    .then(function (r) { return r.text().then(function (t) {
      report({event: 'ipc', status: r.status, text: t}); }); })
    .catch(function (e) { report({event: 'ipc', error: String(e)}); });
  window.ipc.postMessage('hello from the page');
});
)js";

std::string header_value(const Headers& headers, const std::string& name) {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return "";
}

WebViewHooks echo_hooks(WindowShell& shell) {
  WebViewHooks hooks;
  hooks.scripts = [](const WebViewContext&) { return std::vector<UserScript>{{PAGE_SCRIPT}}; };
  hooks.ipc_request = [](const WebViewContext& context, ProtocolRequest request,
                         Responder respond) {
    std::string head = context.window_label + " " + request.method + " " + request.url + " " +
                       header_value(request.headers, "X-Echo") + " ";
    auto answer = [head, respond](const std::vector<std::uint8_t>& body) {
      std::string text = head + std::string(body.begin(), body.end());
      respond({200,
               {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
               {text.begin(), text.end()}});
    };
    // A back end may hand the body over unread: it is read on demand, off the loop.
    if (request.unread_body) {
      request.unread_body->read([answer](std::vector<std::uint8_t> body, bool) { answer(body); });
    } else {
      answer(request.body);
    }
  };
  hooks.posted_message = [&shell](const WebViewContext& context, const PostingDocument& document,
                                  std::string message) {
    std::string facts = "{event: 'posted', label: '" + context.window_label + "', url: '" +
                        document.url + "', top: " + (document.top_frame ? "true" : "false") +
                        ", committed: " + (document.committed ? "true" : "false") +
                        ", generation: " + std::to_string(context.document_generation) +
                        ", message: '" + message + "', path: location.pathname}";
    (void)shell.evaluate_script(
        context.window_label,
        "fetch('/__probe', {method: 'POST', body: JSON.stringify(" + facts + ")})");
  };
  return hooks;
}

}  // namespace

int main() {
  tarmel::ShellAssembly assembly;
  assembly.web_view_hooks = echo_hooks;
  tarmel::run_shell(std::move(assembly));
}
