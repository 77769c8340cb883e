// Tells a web view's controller when its page is lost: the web process ended, or a top-level
// load failed (the controller decides what follows, platform/web_view/web_view_controller.h).
#pragma once

#include <webkit2/webkit2.h>

namespace tarmel::platform::gtk {

// From now on, the end of `web_view`'s web process and each failed load, a refused certificate
// included, reach its controller (attach_web_view_controller first); a failed load that the
// controller takes over shows the shell's page instead of the engine's.
void watch_page_recovery(WebKitWebView* web_view);

}  // namespace tarmel::platform::gtk
