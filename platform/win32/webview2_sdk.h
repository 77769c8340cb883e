// The web view SDK as the MinGW build sees it: the SDK header, then the interface ids that
// MinGW's __uuidof needs (generated from the same header by cmake/WebView2Sdk.cmake).
#pragma once

#include <WebView2.h>
#include <objbase.h>
#include <webview2_uuids.h>
#include <windows.h>
#include <wrl/client.h>

namespace tarmel::platform::win32 {

using Microsoft::WRL::ComPtr;

}  // namespace tarmel::platform::win32
