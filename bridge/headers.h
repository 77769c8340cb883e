// Looking up HTTP headers by name, as HTTP does: without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "platform/web_view_hooks.h"

namespace tarmel::bridge {

// The value of the first header named `name`, or null.
const std::string* find_header(const platform::Headers& headers, std::string_view name);

// True when `value` holds only visible ASCII, spaces and tabs: what a header value must be to be
// read as text.
bool is_header_text(std::string_view value);

}  // namespace tarmel::bridge
