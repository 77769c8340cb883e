// Looking up HTTP headers by name, as HTTP does: without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "platform/web_view/protocol_request.h"
#include "platform/web_view_hooks.h"

namespace tarmel::bridge {

// The value of the first header named `name`, or null (platform/web_view/protocol_request.h).
using platform::find_header;

// True when `value` holds only visible ASCII, spaces and tabs: what a header value must be to be
// read as text.
bool is_header_text(std::string_view value);

}  // namespace tarmel::bridge
