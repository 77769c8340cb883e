// Text across the web view's COM boundary: UTF-16 strings that the callee allocates with
// CoTaskMemAlloc and the caller frees, and the UTF-8 the rest of the shell uses.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide_text);

// Takes over a CoTaskMemAlloc'd string returned by the web view: converts and frees it.
std::string take_co_string(LPWSTR text);

// A CoTaskMemAlloc'd copy, as getters of COM interfaces return them.
LPWSTR co_string(std::wstring_view text);

}  // namespace tarmel::platform::win32
