// A Windows command line from an argument vector, quoted so that the C runtime's argument
// splitting (CommandLineToArgvW's rules) gives back exactly the same vector.
#pragma once

#include <string>
#include <vector>

namespace tarmel::platform::win32 {

std::wstring quote_argument(const std::wstring& argument);
std::wstring command_line(const std::vector<std::wstring>& argv);

}  // namespace tarmel::platform::win32
