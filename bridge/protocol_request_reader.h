// Reading a POST to the "ipc" protocol into an invoke request.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bridge/invoke_request.h"
#include "platform/web_view_hooks.h"
#include "support/result.h"

namespace tarmel::bridge {

// Reads, in this order, the command name from the URL path, the content type, the invoke key,
// the Origin header, the callback and error ids and the body. The first failure stops reading;
// its text is what the page receives as a 500 answer.
Result<InvokeRequest> read_protocol_request(platform::ProtocolRequest request);

// A decimal u32 with an optional leading "+"; nothing for any other text or a value above
// 4294967295.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace tarmel::bridge
