/*
 * Looks up request headers by ASCII case-insensitive name and gathers a body chunk by chunk, with
 * one size cap behind both the announced size and the bytes that arrive.
 */
#include "platform/web_view/protocol_request.h"

namespace tarmel::platform {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return &value;
  return nullptr;
}

bool body_too_large(std::size_t bytes) { return bytes > MAX_PROTOCOL_BODY_BYTES; }

std::size_t announced_body_size(const Headers& headers) {
  const std::string* length = find_header(headers, "Content-Length");
  // At most 12 digits are summed, so the total stays below 10^12; a missing, empty or longer value
  // counts as no hint.
  if (!length || length->empty() || length->size() > 12) return 0;
  std::size_t size = 0;
  for (char digit : *length) {
    if (digit < '0' || digit > '9') return 0;
    size = size * 10 + static_cast<std::size_t>(digit - '0');
  }
  return body_too_large(size) ? 0 : size;
}

bool append_body_chunk(ProtocolRequest& request, const std::uint8_t* data, std::size_t size) {
  // The flag outlasts the emptied body; without this test a later small chunk would fit again and
  // pass for the whole body.
  if (request.body_too_large) return false;
  // Compares with the room left, because adding `size` to the body's length could wrap.
  if (size > MAX_PROTOCOL_BODY_BYTES - request.body.size()) {
    request.body_too_large = true;
    request.body.clear();
    request.body.shrink_to_fit();
    return false;
  }
  request.body.insert(request.body.end(), data, data + size);
  return true;
}

}  // namespace tarmel::platform
