// The one rule for the names that pages and the shell give to windows, web views and events.
#pragma once

#include <string_view>

namespace tarmel {

// True when every character of `name` is a letter or digit of any script (see
// is_alphanumeric), "-", "/", ":" or "_". An empty name passes; a name that is not
// well-formed UTF-8 fails.
bool is_valid_label(std::string_view name);

}  // namespace tarmel
