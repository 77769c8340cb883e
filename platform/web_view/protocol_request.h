// Reading a request to one of the shell's protocols the same way on every platform: header
// lookup and the capped body. The caller's origin is the request's own Origin header or none:
// a call the engine hands over without one is not credited to any document by guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/web_view_hooks.h"

namespace tarmel::platform {

// The value of the first header named `name` (without regard to case, as HTTP compares
// names), or null.
const std::string* find_header(const Headers& headers, std::string_view name);

// Whether a request body of `bytes` bytes is over MAX_PROTOCOL_BODY_BYTES.
bool body_too_large(std::size_t bytes);

// The size of the body that the request's Content-Length announces, when it announces one the
// shell would read (at most MAX_PROTOCOL_BODY_BYTES); else 0. Only a hint for setting room
// aside: the body read may still be shorter or longer.
std::size_t announced_body_size(const Headers& headers);

// Appends the next `size` bytes of the request's body as they are read from the engine's
// stream. Once the body would grow beyond MAX_PROTOCOL_BODY_BYTES it is dropped and marked
// `body_too_large`; the answer is false then, and the caller stops reading the stream.
bool append_body_chunk(ProtocolRequest& request, const std::uint8_t* data, std::size_t size);

}  // namespace tarmel::platform
