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
// (the host message function `window.ipc` comes from the shell's web process extension), and
// hands the web view's navigations, committed documents and the messages that the extension
// forwards to its controller (attach_web_view_controller first, before the web view loads its
// first page). `hooks` (may be null) must outlive the web view.
void attach_page_bridge(WebKitWebView* web_view, const WebViewHooks* hooks);

// The web view has gone with its window: its controller closes, so nothing that it still sends
// reaches the hooks under its labels, and the hooks hear that it closed.
void detach_page_bridge(WebKitWebView* web_view);

// Loads `uri` in `web_view` as the shell's own load, the only kind that may reach the asset
// protocol.
void load_own_uri(WebKitWebView* web_view, const char* uri);

// The labels under which the shell created `web_view`, and the document generation it shows.
WebViewContext web_view_context(WebKitWebView* web_view);

}  // namespace tarmel::platform::gtk
