// Carries the page bridge's traffic between WebKit and the platform-neutral hooks: the
// custom URI schemes, the posted-message channel and the scripts injected into every page.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/web_view_hooks.h"

namespace tarmel::platform::gtk {

// Registers the "ipc" and asset URI schemes of the hooks that are set on `context`, as
// secure and CORS-enabled so that an https page may call them. `hooks` must outlive it.
void register_protocols(WebKitWebContext* context, const WebViewHooks* hooks);

// Adds the hooks' scripts to the web view's content manager, top frame only, at document start
// (the host message function `window.ipc` comes from the shell's web process extension), routes
// the messages that the extension forwards and the start of each document generation to the
// hooks, and refuses every navigation to the page bridge's protocol and every navigation to the
// asset protocol that the shell did not ask for (load_own_uri).
// Call after set_web_view_context and before the web view loads its first page. `hooks` must
// outlive the web view.
void attach_page_bridge(WebKitWebView* web_view, const WebViewHooks* hooks,
                        const WebViewContext& context);

// The web view has gone with its window: its labels are cleared, so nothing that it still
// sends reaches the hooks under them, and the hooks hear that it closed.
void detach_page_bridge(WebKitWebView* web_view, const WebViewHooks* hooks);

// Loads `uri` in `web_view` as the shell's own load, the only kind that may reach the asset
// protocol.
void load_own_uri(WebKitWebView* web_view, const char* uri);

// The labels under which the shell created `web_view`, and the document generation it shows.
WebViewContext web_view_context(WebKitWebView* web_view);
void set_web_view_context(WebKitWebView* web_view, const WebViewContext& context);

}  // namespace tarmel::platform::gtk
