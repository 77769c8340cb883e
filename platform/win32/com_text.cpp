#include "platform/win32/com_text.h"

#include <cstring>

namespace tarmel::platform::win32 {

std::wstring wide(std::string_view utf8_text) {
  if (utf8_text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), static_cast<int>(utf8_text.size()),
                                   nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), static_cast<int>(utf8_text.size()), out.data(),
                      length);
  return out;
}

std::string utf8(std::wstring_view wide_text) {
  if (wide_text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, wide_text.data(), static_cast<int>(wide_text.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide_text.data(), static_cast<int>(wide_text.size()), out.data(),
                      length, nullptr, nullptr);
  return out;
}

std::string take_co_string(LPWSTR text) {
  if (!text) return {};
  std::string out = utf8(text);
  CoTaskMemFree(text);
  return out;
}

LPWSTR co_string(std::wstring_view text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(wchar_t));
  out[text.size()] = L'\0';
  return out;
}

}  // namespace tarmel::platform::win32
