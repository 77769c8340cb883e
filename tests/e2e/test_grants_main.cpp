// A test build of the shell for the end-to-end tests of the page bridge. It is the product
// shell with four test-only differences, none of which a release build carries:
//   - its permission set is resolved with a test capability that grants the built-in command
//     groups, the link-opening service and the "test" group to the development origin;
//   - the "test" command group: echo, an answer of a chosen JSON size, a late answer, the
//     shell's own load of its asset page in the main window, the shell's page about an
//     unreachable ERP with a chosen address and engine text, and the invoke key (to play a
//     page whose parent leaked the key to it);
//   - a probe script in the shell's own asset pages, which carry no script of their own;
//   - its web views trust the test server's self-signed certificate (its file and host come
//     from tests/e2e/CMakeLists.txt).
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "bridge/bridge.h"
#include "bridge/page_interface.h"
#include "context/build_settings.h"
#include "platform/protocol_urls.h"
#include "platform/web_view/page_recovery.h"
#include "src/shell_assembly.h"

namespace tarmel {
// Generated from the test capability (tests/e2e/CMakeLists.txt).
ResolvedPermissions build_test_resolved_permissions();
}  // namespace tarmel

namespace {

using namespace tarmel;
using bridge::Arguments;
using bridge::CallContext;
using bridge::InvokeAnswer;
using bridge::Reply;

std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// Runs in pages of the shell's own asset protocol: reports what the page is, how it was
// served and whether its call of "plugin:window|title" is admitted, to the development
// server's probe log. Console warnings are collected from document start on, so a switch to
// the message transport would show. A report that does not arrive is sent again.
std::string asset_page_probe() {
  return "if (location.protocol === " + literal(std::string(platform::ASSET_PROTOCOL) + ":") +
         ") {\n"
         "  const bridge = window[" +
         literal(bridge::BRIDGE_OBJECT) +
         "];\n  const probeUrl = " + literal(std::string(ERP_ORIGIN) + "/__probe") + ";\n" + R"js(
  const warnings = [];
  const warn = console.warn;
  console.warn = function (...args) {
    warnings.push(args.map(String).join(' '));
    return warn.apply(console, args);
  };
  addEventListener('load', async function () {
    const facts = {event: 'asset-page', path: location.pathname, href: location.href,
                   label: bridge.metadata.currentWindow.label, contentType: document.contentType,
                   title: document.title, text: document.body.innerText,
                   html: document.body.innerHTML,
                   bodyBackground: getComputedStyle(document.body).backgroundColor};
    const again = await fetch(location.href);
    facts.status = again.status;
    facts.servedType = again.headers.get('Content-Type');
    facts.policy = again.headers.get('Content-Security-Policy');
    try {
      facts.windowTitle = await bridge.invoke('plugin:window|title');
    } catch (e) {
      facts.windowTitleError = String(e);
    }
    facts.warnings = warnings;
    // A page about an unreachable ERP is shown while the server is down: its report is sent
    // again until the server takes it.
    const send = () => fetch(probeUrl, {method: 'POST', mode: 'no-cors',
                                        body: JSON.stringify(facts)})
                           .catch(() => setTimeout(send, 250));
    send();
  });
}
)js";
}

std::shared_ptr<const bridge::CommandGroup> make_test_commands(bridge::Bridge& page_bridge) {
  auto group = std::make_shared<bridge::CommandGroup>("test");
  // Answers with the call's own body: bytes as bytes, JSON as JSON.
  group->add("echo", [](const CallContext&, const Arguments& arguments, Reply reply) {
    if (const auto* bytes = std::get_if<bridge::Bytes>(&arguments.body()))
      return reply(InvokeAnswer::ok_bytes(*bytes));
    reply(InvokeAnswer::ok(std::get<nlohmann::json>(arguments.body())));
  });
  // Answers with a JSON array of one string whose text is exactly "size" bytes long.
  group->add_sync("json_of_size",
                  [](const CallContext&, const Arguments& a) -> Result<nlohmann::json> {
                    auto size = a.u32("size");
                    if (!size) return size.error();
                    if (*size < 4) return a.invalid("size", "the smallest answer is 4 bytes");
                    return nlohmann::json::array({std::string(*size - 4, 'x')});
                  });
  // Answers "late" after "ms" milliseconds, from the worker pool as asynchronous commands do.
  group->add(
      "answer_after", [&page_bridge](const CallContext&, const Arguments& arguments, Reply reply) {
        auto ms = arguments.u32("ms");
        if (!ms) return reply(InvokeAnswer::failure(ms.error().message));
        page_bridge.workers().submit([&page_bridge, ms = *ms, reply = std::move(reply)]() mutable {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          page_bridge.shell().post_to_loop(
              [reply = std::move(reply)] { reply(InvokeAnswer::ok("late")); });
        });
      });
  // The shell itself loads its asset page in the main window, as only the shell may.
  group->add_sync("show_asset_page",
                  [&page_bridge](const CallContext&, const Arguments&) -> Result<nlohmann::json> {
                    auto shown = page_bridge.shell().navigate(
                        "main",
                        platform::protocol_base_url(platform::ASSET_PROTOCOL) + "erp/login");
                    if (!shown) return shown.error();
                    return nlohmann::json(nullptr);
                  });
  // The shell's page about an unreachable ERP in the main window, for a failed load of
  // "address" (at the ERP origin) whose engine text is "reason", loaded as the shell loads it.
  group->add_sync("show_unreachable_page",
                  [&page_bridge](const CallContext&, const Arguments& a) -> Result<nlohmann::json> {
                    auto address = a.string("address");
                    if (!address) return address.error();
                    auto reason = a.string("reason");
                    if (!reason) return reason.error();
                    auto page = platform::unreachable_page_address(
                        ERP_ORIGIN, *address, {platform::LoadFailureKind::ConnectionLost, *reason});
                    if (!page) return Error{"not an address at the ERP origin"};
                    auto shown = page_bridge.shell().navigate("main", *page);
                    if (!shown) return shown.error();
                    return nlohmann::json(nullptr);
                  });
  // The invoke key, which the product never hands to page code: the tests give it to a frame
  // to show that knowing it is not enough.
  group->add_sync("invoke_key",
                  [&page_bridge](const CallContext&, const Arguments&) -> Result<nlohmann::json> {
                    return nlohmann::json(page_bridge.invoke_key().text());
                  });
  return group;
}

}  // namespace

int main() {
  ShellAssembly assembly;
  assembly.permissions = build_test_resolved_permissions();
  assembly.command_groups.push_back(make_test_commands);
  assembly.page_scripts.push_back(asset_page_probe());
  assembly.trusted_certificate =
      platform::TrustedCertificate{TARMEL_TEST_TRUSTED_CERTIFICATE, TARMEL_TEST_TRUSTED_HOST};
  run_shell(std::move(assembly));
}
