// Pages' permission requests on the runtime (PermissionRequested), judged by the web view's
// controller with the asking document's origin (page_permission_rule.h): a refused request is
// denied; the ERP's requests for the camera, the microphone and reading the clipboard are left
// to the runtime's own question, which it remembers per origin in the profile; for the ERP's
// notifications, for which the runtime asks nothing, the shell asks its own question.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/engine_events.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// Puts `question` to the person, later, from the loop, and calls back with the answer.
using AskPerson =
    std::function<void(std::string question, std::function<void(bool allowed)> answered)>;

// Registers the handler on `web_view`. Call before the first navigation.
void route_permission_requests(ICoreWebView2* web_view, ControllerOf controller, AskPerson ask);

}  // namespace tarmel::platform::win32
