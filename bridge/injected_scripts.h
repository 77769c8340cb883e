// The page side of the bridge: the scripts that every web view runs at the creation of each
// top-level document, before the document's own scripts.
#pragma once

#include <vector>

#include "bridge/invoke_key.h"
#include "platform/web_view_hooks.h"

namespace tarmel::bridge {

// The scripts for one web view, in the order the web view must register them (after the
// platform's own `window.ipc` message function): the shell flag and bridge object, the
// transport, the metadata, the core, then the scripts of the command groups ("opener" link
// clicks, "path" constants, "event" support, "window" drag regions, "webview" devtools key).
std::vector<platform::UserScript> injected_scripts(const InvokeKey& key,
                                                   const platform::WebViewContext& web_view);

}  // namespace tarmel::bridge
