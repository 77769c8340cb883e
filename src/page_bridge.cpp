/*
 * Wires one bridge, built on the window shell, into the callbacks that web views carry. attach()
 * creates it from the permission authority and the invoke key, registers the commands, and returns
 * hooks that forward protocol requests, posted messages, document commits and closes to it. Asset
 * requests go past the bridge, straight to the context's asset store. The bridge, the injected
 * scripts and the call mark all take the same key, so they have to be set up from the one member.
 */
#include "src/page_bridge.h"

#include <string>
#include <utility>
#include <vector>

#include "bridge/commands/builtin_groups.h"
#include "bridge/injected_scripts.h"
#include "bridge/message_answer.h"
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
  // Set before the lookup, so that the 404 answer carries it as well.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  auto address = url::parse(request.url);
  // When the request's address does not parse, its raw text is looked up in place of a path.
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

}  // namespace

// The assembly's lists and the chosen permission set are copied into members, so the assembly may
// go away afterwards; the context is held by reference.
PageBridge::PageBridge(const GeneratedContext& context, bridge::InvokeKey key,
                       const ShellAssembly& assembly)
    : context_(context),
      key_(std::move(key)),
      command_groups_(assembly.command_groups),
      own_commands_(assembly.own_commands),
      page_scripts_(assembly.page_scripts),
      authority_(assembly.permissions ? *assembly.permissions : context.permissions) {}

platform::WebViewHooks PageBridge::attach(platform::WindowShell& shell) {
  // The hooks keep a bare pointer to this object. A second call would replace it and leave the
  // earlier hooks pointing at a destroyed bridge.
  bridge_ = std::make_unique<bridge::Bridge>(shell, authority_, key_);
  const std::string& identifier = context_.config.identifier;
  bridge::register_builtin_groups(
      *bridge_,
      bridge::AppInfo{context_.package.name, semver::to_string(context_.package.version),
                      identifier},
      platform::user_base_directories(identifier), bridge::system_desktop_opener());
  bridge_->register_own_command(std::string(IMPERSONATION_COMMAND),
                                open_impersonation_window(shell, context_.config));
  // Each factory is handed the bridge itself, so it can run only once the bridge exists.
  for (const auto& make_group : command_groups_) bridge_->register_plugin(make_group(*bridge_));
  for (const auto& [name, handler] : own_commands_) bridge_->register_own_command(name, handler);

  // The hooks capture bare pointers to the bridge, to members and into the context. This object
  // must therefore stay alive, and at the same address, for as long as a web view can call them.
  bridge::Bridge* page_bridge = bridge_.get();
  const bridge::InvokeKey* key = &key_;
  const AssetStore* assets = &context_.assets;
  platform::WebViewHooks hooks;
  const std::vector<std::string>* extra_scripts = &page_scripts_;
  const std::string* pattern = &context_.config.bridge_pattern;
  hooks.scripts = [key, extra_scripts, pattern](const platform::WebViewContext& web_view) {
    std::vector<platform::UserScript> scripts = bridge::injected_scripts(*key, web_view, *pattern);
    // The assembly's scripts are placed after the bridge's own.
    for (const std::string& source : *extra_scripts) scripts.push_back({source});
    return scripts;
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
  hooks.document_id_script = bridge::document_id_expression();
  hooks.call_mark = key_.text();
  hooks.document_committed = [page_bridge](const platform::WebViewContext& web_view) {
    page_bridge->document_committed(web_view);
  };
  hooks.web_view_closed = [page_bridge](const platform::WebViewContext& web_view) {
    page_bridge->web_view_closed(web_view);
  };
  hooks.asset_request = [assets](const platform::WebViewContext&, platform::ProtocolRequest request,
                                 platform::Responder respond) {
    respond(serve_asset(*assets, request));
  };
  return hooks;
}

}  // namespace tarmel
