/*
 * Builds the replies of the "ipc" protocol. Each function starts from with_cors, which sets the
 * status and the cross-origin headers, and then adds its own headers and body. Success or failure
 * of an answer travels in the RESPONSE_HEADER value, while the HTTP status tells whether the
 * request itself could be handled.
 */
#include "bridge/protocol_response.h"

#include <string>

#include "bridge/page_interface.h"

namespace tarmel::bridge {

namespace {

// Every response lets the page read it, whatever the page's origin.
platform::ProtocolResponse with_cors(int status) {
  platform::ProtocolResponse response;
  response.status = status;
  response.headers.emplace_back("access-control-allow-origin", "*");
  // Browsers hide non-standard response headers from cross-origin scripts unless they are listed
  // here, so without this line the page could not tell "ok" from "error".
  response.headers.emplace_back("access-control-expose-headers", std::string(RESPONSE_HEADER));
  return response;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

platform::ProtocolResponse answer_response(InvokeAnswer answer) {
  auto response = with_cors(200);
  const bool bytes = answer.kind == InvokeAnswer::Kind::Bytes;
  response.headers.emplace_back("Content-Type",
                                bytes ? "application/octet-stream" : "application/json");
  // A failed answer still has status 200, and its body keeps the type chosen by kind, so this
  // header is the page's sign of failure.
  response.headers.emplace_back(std::string(RESPONSE_HEADER), answer.is_failure() ? "error" : "ok");
  response.body = bytes ? std::move(answer.bytes) : bytes_of(answer.json);
  return response;
}

platform::ProtocolResponse plain_text_response(int status, std::string_view message) {
  auto response = with_cors(status);
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body = bytes_of(message);
  return response;
}

platform::ProtocolResponse preflight_response() {
  auto response = with_cors(200);
  // The wildcard admits custom request headers. POST is a CORS-safelisted method, so the preflight
  // needs no list of methods.
  response.headers.emplace_back("access-control-allow-headers", "*");
  return response;
}

platform::ProtocolResponse method_not_allowed_response() {
  return plain_text_response(405, "only POST and OPTIONS are allowed");
}

}  // namespace tarmel::bridge
