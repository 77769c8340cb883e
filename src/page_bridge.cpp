#include "src/page_bridge.h"

#include <string>
#include <utility>
#include <variant>

#include "bridge/commands/builtin_groups.h"
#include "bridge/commands/program_runner.h"
#include "bridge/injected_scripts.h"
#include "context/asset_request.h"
#include "platform/system_services.h"
#include "src/impersonation_window.h"
#include "support/url/url.h"

namespace tarmel {
namespace {

// Serves the built-in assets on the shell's own asset protocol.
platform::ProtocolResponse serve_asset(const AssetStore& assets,
                                       const platform::ProtocolRequest& request) {
  platform::ProtocolResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  auto address = url::parse(request.url);
  auto asset = resolve_asset_request(assets, address ? address->pathname() : request.url);
  if (!asset) {
    response.status = 404;
    response.headers.emplace_back("Content-Type", "text/plain");
    const std::string& text = asset.error().message;
    response.body.assign(text.begin(), text.end());
    return response;
  }
  response.headers.emplace_back("Content-Type", asset->content_type);
  response.body = std::move(asset->bytes);
  return response;
}

#ifdef TARMEL_BENCH_ECHO_COMMAND
// Only in the benchmark build of the shell: answers a call with the bytes it carried, for the
// large-payload round trip. The shell itself has no such command.
constexpr char ECHO_COMMAND[] = "echo_bytes";

bridge::CommandHandler echo_bytes() {
  return [](const bridge::CallContext&, const bridge::Arguments& args, bridge::Reply reply) {
    const auto* bytes = std::get_if<bridge::Bytes>(&args.body());
    if (!bytes) return reply(bridge::InvokeAnswer::failure("echo_bytes takes a byte payload"));
    reply(bridge::InvokeAnswer::ok_bytes(*bytes));
  };
}
#endif

// The permission set of the build. The benchmark build lets "echo_bytes" be called from
// wherever the shell's own command may be called.
ResolvedPermissions permissions_of(const GeneratedContext& context) {
#ifdef TARMEL_BENCH_ECHO_COMMAND
  ResolvedPermissions permissions = context.permissions;
  permissions.allowed[ECHO_COMMAND] = permissions.allowed[std::string(IMPERSONATION_COMMAND)];
  return permissions;
#else
  return context.permissions;
#endif
}

}  // namespace

PageBridge::PageBridge(const GeneratedContext& context, bridge::InvokeKey key)
    : context_(context), key_(std::move(key)), authority_(permissions_of(context)) {}

platform::WebViewHooks PageBridge::attach(platform::WindowShell& shell) {
  bridge_ = std::make_unique<bridge::Bridge>(shell, authority_, key_);
  const auto& identity = context_.config.identity;
  bridge::register_builtin_groups(
      *bridge_, bridge::AppInfo{identity.product_name, identity.version, identity.identifier},
      platform::user_base_directories(identity.identifier), bridge::run_program);
  bridge_->register_own_command(std::string(IMPERSONATION_COMMAND),
                                open_impersonation_window(shell));
#ifdef TARMEL_BENCH_ECHO_COMMAND
  bridge_->register_own_command(ECHO_COMMAND, echo_bytes());
#endif

  bridge::Bridge* page_bridge = bridge_.get();
  const bridge::InvokeKey* key = &key_;
  const AssetStore* assets = &context_.assets;
  platform::WebViewHooks hooks;
  hooks.scripts = [key](const platform::WebViewContext& web_view) {
    return bridge::injected_scripts(*key, web_view);
  };
  hooks.ipc_request = [page_bridge](const platform::WebViewContext& caller,
                                    platform::ProtocolRequest request,
                                    platform::Responder respond) {
    page_bridge->handle_protocol_request(caller, std::move(request), std::move(respond));
  };
  hooks.posted_message = [page_bridge](const platform::WebViewContext& caller,
                                       const platform::PostingDocument& document,
                                       std::string message) {
    page_bridge->handle_posted_message(caller, document, message);
  };
  hooks.document_committed = [page_bridge](const platform::WebViewContext& web_view) {
    page_bridge->document_committed(web_view);
  };
  hooks.asset_request = [assets](const platform::WebViewContext&, platform::ProtocolRequest request,
                                 platform::Responder respond) {
    respond(serve_asset(*assets, request));
  };
  return hooks;
}

}  // namespace tarmel
