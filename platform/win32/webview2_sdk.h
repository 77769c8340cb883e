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

// Takes over the one reference of a pointer just made (`new`, or a function that returns an
// owned reference). MinGW's ComPtr::Attach adds a reference of its own, unlike the Windows
// SDK's, so an object attached with it is never freed.
template <typename Interface>
ComPtr<Interface> adopt(Interface* owned) {
  ComPtr<Interface> pointer;
  *pointer.GetAddressOf() = owned;
  return pointer;
}

}  // namespace tarmel::platform::win32
