/*
 * Turns a protocol request into an invoke request in two steps. The header step takes the command
 * from the URL and the rest from the headers, and moves the raw bytes along unparsed. The body
 * step later interprets those bytes by the content type that the first step recorded. Each helper
 * returns its failure as text, which the steps pass on unchanged.
 */
#include "bridge/protocol_request_reader.h"

#include <string>

#include "bridge/headers.h"
#include "bridge/page_interface.h"
#include "bridge/page_json.h"
#include "support/media_type.h"
#include "support/percent_encoding.h"

namespace tarmel::bridge {

namespace {

constexpr std::string_view JSON_TYPE = "application/json";
constexpr std::string_view BYTES_TYPE = "application/octet-stream";

// Name of a bridge header without the prefix word, in the wording of the failure texts:
// "Tarmel-Invoke-Key" -> "invoke key".
struct BridgeHeader {
  std::string_view name;
  std::string_view wording;
};

constexpr BridgeHeader CALLBACK{CALLBACK_HEADER, "callback"};
constexpr BridgeHeader ERROR_ID{ERROR_HEADER, "error"};
constexpr BridgeHeader INVOKE_KEY{INVOKE_KEY_HEADER, "invoke key"};

std::string missing(std::string_view header) {
  return "missing " + std::string(header) + " header";
}

std::string prefixed(std::string_view wording, std::string_view rest) {
  std::string text(HEADER_PREFIX);
  text += " ";
  text += wording;
  text += rest;
  return text;
}

Result<std::string> bridge_header_text(const platform::Headers& headers, BridgeHeader header) {
  const std::string* value = find_header(headers, header.name);
  if (value == nullptr) return Error{missing(header.name)};
  // A header that is present but is not text gets its own message, distinct from a missing one.
  if (!is_header_text(*value))
    return Error{prefixed(header.wording, " header value must be a string")};
  return *value;
}

Result<std::uint32_t> callback_id(const platform::Headers& headers, BridgeHeader header) {
  auto text = bridge_header_text(headers, header);
  if (!text) return text.error();
  const auto id = parse_decimal_u32(*text);
  if (!id) return Error{prefixed(header.wording, " header value must be a numeric string")};
  return *id;
}

Result<std::string> command_name(const std::string& request_url) {
  auto url = url::parse(request_url);
  if (!url) return url.error();
  std::string pathname = url->pathname();
  std::string_view rest(pathname);
  // Only one slash goes, and before decoding, so an encoded slash stays in the name:
  // /plugin%3Afs%7Cread gives plugin:fs|read, and /%2Fa gives /a.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return utf8_decode_lossy(percent_decode(rest));
}

Result<url::Url> caller_url(const platform::Headers& headers) {
  const std::string* origin = find_header(headers, "Origin");
  if (origin == nullptr) return Error{missing("Origin")};
  if (!is_header_text(*origin)) return Error{"Origin header value must be a string"};
  auto url = url::parse(*origin);
  // The parser's reason is replaced by a fixed text here, whereas command_name passes it on.
  if (!url) return Error{"Origin header is not a valid URL"};
  return std::move(*url);
}

Result<InvokeBody> body(std::string_view content_type, std::vector<std::uint8_t> bytes) {
  // The comparison is exact, so `content_type` must be the bare type without parameters, as
  // read_protocol_headers stores it.
  if (content_type == BYTES_TYPE) return InvokeBody(std::move(bytes));
  if (content_type == JSON_TYPE) {
    // An empty text is not valid JSON; a call without a body therefore counts as one with an empty
    // object.
    if (bytes.empty()) return InvokeBody(nlohmann::json::object());
    auto value = parse_page_json(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!value) return value.error();
    return InvokeBody(std::move(*value));
  }
  return Error{"content type " + std::string(content_type) + " is not implemented"};
}

}  // namespace

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The wider type holds one step beyond the limit, and the test after each digit stops long
  // inputs before they can wrap. For 4294967296 the value is 429496729 after nine digits and
  // exceeds the limit at the tenth.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<ProtocolCall> read_protocol_headers(platform::ProtocolRequest request) {
  auto command = command_name(request.url);
  if (!command) return command.error();

  // A request without a Content-Type header is treated as raw bytes.
  std::string content_type(BYTES_TYPE);
  if (const std::string* value = find_header(request.headers, "Content-Type")) {
    auto essence = parse_media_type_essence(*value);
    if (!essence) return essence.error();
    content_type = std::move(*essence);
  }
  auto key = bridge_header_text(request.headers, INVOKE_KEY);
  if (!key) return key.error();
  auto url = caller_url(request.headers);
  if (!url) return url.error();
  auto callback = callback_id(request.headers, CALLBACK);
  if (!callback) return callback.error();
  auto error = callback_id(request.headers, ERROR_ID);
  if (!error) return error.error();

  // The headers are moved only now, after the last lookup in them. The request's body stays empty
  // until read_protocol_body fills it.
  return ProtocolCall{InvokeRequest{std::move(*command), *callback, *error, std::move(*url),
                                    InvokeBody{}, std::move(request.headers), std::move(*key)},
                      std::move(content_type), std::move(request.body),
                      std::move(request.unread_body)};
}

Result<void> read_protocol_body(ProtocolCall& call) {
  // The bytes are moved out even when parsing fails, so this runs once per call: a second run
  // would see an empty body. It does not look at `unread_body`; those bytes must be in `call.body`
  // beforehand.
  auto payload = body(call.content_type, std::move(call.body));
  if (!payload) return payload.error();
  call.request.body = std::move(*payload);
  return success();
}

}  // namespace tarmel::bridge
