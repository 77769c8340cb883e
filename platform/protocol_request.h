// Reading a request to one of the shell's protocols the same way on every platform: header
// lookup, the capped body, and the caller's origin where the engine leaves the header out.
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

// Appends the next `size` bytes of the request's body as they are read from the engine's
// stream. Once the body would grow beyond MAX_PROTOCOL_BODY_BYTES it is dropped and marked
// `body_too_large`; the answer is false then, and the caller stops reading the stream.
bool append_body_chunk(ProtocolRequest& request, const std::uint8_t* data, std::size_t size);

// Where the engine hands over a request before its network stack has added the "Origin"
// header: adds one naming the origin of `document_url`, the document that the engine reports
// as the web view's shown top-level document. Nothing changes when the request carries an
// Origin header already, or when `document_url` has no origin to name (it does not parse, or
// its origin is opaque).
void add_missing_origin(ProtocolRequest& request, std::string_view document_url);

}  // namespace tarmel::platform
