// Where the persistent web view profile lives: the known folder for local application data,
// joined with the application identifier.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform::win32 {

// Empty when the known folder cannot be determined (the web view then uses its default).
std::wstring profile_folder(std::string_view identifier);

}  // namespace tarmel::platform::win32
