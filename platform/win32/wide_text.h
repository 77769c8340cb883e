// UTF-8 (the shell's text) to UTF-16 (the Win32 API's text) and back.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform::win32 {

// Ill-formed UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace tarmel::platform::win32
