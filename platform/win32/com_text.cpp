/*
 * Moves text out of and into COM task memory, which the receiving side frees.
 */
#include "platform/win32/com_text.h"

#include <cstring>

#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {

std::string take_co_string(LPWSTR text) {
  if (!text) return {};
  std::string out = to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

LPWSTR co_string(std::wstring_view text) {
  // Room for the terminator, which a view need not have: L"abc" takes (3 + 1) * 2 = 8 bytes.
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(wchar_t));
  out[text.size()] = L'\0';
  return out;
}

}  // namespace tarmel::platform::win32
