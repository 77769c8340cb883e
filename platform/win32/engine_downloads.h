// Downloads of one web view on the runtime: DownloadStarting asks the web view's controller
// whether the download may go on; one that may is saved into the person's Downloads folder
// under a free name of the controller's rules, without the runtime's download UI, and its end
// (completed or interrupted) goes back to the controller for the notice.
#pragma once

#include "platform/win32/engine_events.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// Registers the handler on `web_view` (through ICoreWebView2_4; nothing where the runtime has
// none). Call before the first navigation.
void route_downloads(ICoreWebView2* web_view, ControllerOf controller);

}  // namespace tarmel::platform::win32
