// The page side of the bridge: the scripts that every web view runs at the creation of each
// top-level document, before the document's own scripts.
#pragma once

#include <string_view>
#include <vector>

#include "bridge/invoke_key.h"
#include "platform/web_view_hooks.h"

namespace tarmel::bridge {

// The scripts for one web view, in the order the web view must register them (after the
// platform's own `window.ipc` message function): the shell flag and bridge object, the
// transport, the metadata, the core, then the scripts of the command groups ("opener" link
// clicks, "path" constants, "event" support, "window" drag regions, "webview" devtools key).
// `bridge_pattern` is the configuration's ("brownfield"), carried as the pattern descriptor.
std::vector<platform::UserScript> injected_scripts(const InvokeKey& key,
                                                   const platform::WebViewContext& web_view,
                                                   std::string_view bridge_pattern);

}  // namespace tarmel::bridge
