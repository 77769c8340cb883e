// The window shell's checks before it creates a window, in the order in which they answer.
#pragma once

#include <string_view>

#include "support/result.h"

namespace tarmel::platform::gtk {

// True when every character of `label` is a Unicode letter or digit, "-", "/", ":" or "_".
// An empty label passes; a label that is not valid UTF-8 fails.
bool is_valid_window_label(std::string_view label);

// What the window shell knows about a label before creating a window under it.
struct LabelUse {
  bool web_view_exists = false;
  bool window_exists = false;
};

// The first refusal for a new window with this label and (serialised, absolute) URL:
// the label's characters, a web view under the label, a "data" URL, a window under the label.
Result<void> check_window_creation(std::string_view label, std::string_view url, LabelUse use);

}  // namespace tarmel::platform::gtk
