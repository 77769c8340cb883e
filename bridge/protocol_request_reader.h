// Reading a POST to the "ipc" protocol into an invoke request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke_request.h"
#include "platform/web_view_hooks.h"
#include "support/result.h"

namespace tarmel::bridge {

// A request whose headers have been read; its body is still the request's raw bytes, so that
// the invoke key is checked before anything of the body is parsed.
struct ProtocolCall {
  InvokeRequest request;  // body: empty until read_protocol_body
  std::string content_type;
  std::vector<std::uint8_t> body;
  // The request's body where the back end left it unread; read only once the call is admitted.
  std::shared_ptr<platform::UnreadBody> unread_body;
};

// Reads, in this order, the command name from the URL path, the content type, the invoke key,
// the Origin header and the callback and error ids. The first failure stops reading; its text
// is what the page receives as a 500 answer.
Result<ProtocolCall> read_protocol_headers(platform::ProtocolRequest request);

// Reads the call's body by its content type into `call.request.body`: raw bytes, or parsed
// JSON. Its failure text, too, is answered as a 500.
Result<void> read_protocol_body(ProtocolCall& call);

// A decimal u32 with an optional leading "+"; nothing for any other text or a value above
// 4294967295.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace tarmel::bridge
