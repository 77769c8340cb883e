// Carries the page bridge's traffic between WebKit and the platform-neutral hooks: the
// custom URI schemes, the posted-message channel and the scripts injected into every page.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/web_view_hooks.h"

namespace tarmel::platform::gtk {

// Name of the script message handler behind `window.ipc.postMessage`.
inline constexpr char POSTED_MESSAGE_HANDLER[] = "ipc";

// Registers the "ipc" and asset URI schemes of the hooks that are set on `context`, as
// secure and CORS-enabled so that an https page may call them. `hooks` must outlive it.
void register_protocols(WebKitWebContext* context, const WebViewHooks* hooks);

// Adds the host message function (first) and the hooks' scripts to the web view's content
// manager, top frame only, at document start, and routes posted messages to the hooks.
// Call before the web view loads its first page. `hooks` must outlive the web view.
void attach_page_bridge(WebKitWebView* web_view, const WebViewHooks* hooks,
                        const WebViewContext& context);

// The label under which the shell created `web_view`.
WebViewContext web_view_context(WebKitWebView* web_view);
void set_web_view_context(WebKitWebView* web_view, const WebViewContext& context);

}  // namespace tarmel::platform::gtk
