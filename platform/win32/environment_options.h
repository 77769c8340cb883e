// The options the shell creates its web view environment with. The SDK's own options class
// needs WRL's implements.h, which MinGW lacks; this is the same COM object written plainly.
// Every option keeps the runtime's default except the target version (the runtime must be at
// least as new as the SDK the shell was built with, so every interface the shell asks for exists)
// and the language ("the default display language for WebView", applied to the runtime's own UI
// such as the context menu and dialogs): German.
#pragma once

#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace tarmel::platform::win32
