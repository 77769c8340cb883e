// The window shell's checks before it creates a window, in the order in which they answer.
// Every back end asks them, so a page meets the same refusals, with the same texts, on every
// platform.
#pragma once

#include <string_view>

#include "support/result.h"

namespace tarmel::platform {

// The first refusal for a new window with this label and (serialised, absolute) URL: the
// label's characters (the label rule of support/label_rule.h), the label already in use by a
// window and its web view, a "data" URL.
Result<void> check_window_creation(std::string_view label, std::string_view url, bool label_in_use);

}  // namespace tarmel::platform
