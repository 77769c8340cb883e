// Keeps a web view's page going when it is lost (platform/page_recovery.h decides what to do).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tarmel::platform::gtk {

// From now on, `web_view` loads its page again after its web process crashed (the shell's page
// about a crash loop instead, when it keeps crashing), and shows the shell's page about an
// unreachable ERP in place of a top-level load at `erp_origin` that could not reach the server;
// that address is tried again when the network comes back and every ERP_RETRY_INTERVAL, until a
// page other than that one is shown or the web view is destroyed. The shell's own pages must be
// served on the web view's asset protocol.
void watch_page_recovery(WebKitWebView* web_view, std::string erp_origin);

}  // namespace tarmel::platform::gtk
