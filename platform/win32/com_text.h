// Text across the web view's COM boundary: UTF-16 strings that the callee allocates with
// CoTaskMemAlloc and the caller frees.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

// Takes over a CoTaskMemAlloc'd string returned by the web view: frees it, returns it as UTF-8.
std::string take_co_string(LPWSTR text);

// A CoTaskMemAlloc'd copy, as getters of COM interfaces return them.
LPWSTR co_string(std::wstring_view text);

}  // namespace tarmel::platform::win32
