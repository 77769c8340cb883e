// Glob patterns over whole texts: "*" stands for any run of characters (including none and
// including "/"); every other character stands for itself.
#pragma once

#include <string_view>

namespace tarmel {

// True when `pattern` matches all of `text`.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tarmel
