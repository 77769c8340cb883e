/*
 * Finds headers, gathers a body up to its cap and fills in a missing caller origin. Header names
 * are compared with ASCII-only lowering, so the locale plays no part.
 */
#include "platform/protocol_request.h"

#include "support/url/url.h"

namespace tarmel::platform {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The serialisation of an opaque origin, which names no caller.
constexpr std::string_view OPAQUE_ORIGIN = "null";

}  // namespace

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return &value;
  return nullptr;
}

bool append_body_chunk(ProtocolRequest& request, const std::uint8_t* data, std::size_t size) {
  // The body is empty after an overflow, so without this test a later small chunk would be taken
  // as its start.
  if (request.body_too_large) return false;
  // Comparing with the room left avoids a sum that could wrap: with 10 bytes left, 10 are taken
  // and 11 refused.
  if (size > MAX_PROTOCOL_BODY_BYTES - request.body.size()) {
    request.body_too_large = true;
    request.body.clear();
    request.body.shrink_to_fit();
    return false;
  }
  request.body.insert(request.body.end(), data, data + size);
  return true;
}

void add_missing_origin(ProtocolRequest& request, std::string_view document_url) {
  if (find_header(request.headers, "Origin")) return;
  auto document = url::parse(document_url);
  if (!document) return;
  std::string origin = document->origin();
  if (origin == OPAQUE_ORIGIN) return;
  request.headers.emplace_back("Origin", std::move(origin));
}

}  // namespace tarmel::platform
