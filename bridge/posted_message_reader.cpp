#include "bridge/posted_message_reader.h"

#include <limits>

#include "bridge/page_interface.h"
#include "bridge/page_json.h"

namespace tarmel::bridge {

namespace {

using nlohmann::json;

Error missing(std::string_view member) {
  return Error{"missing field `" + std::string(member) + "` in the posted message"};
}

Error wrong_type(std::string_view member, std::string_view expected) {
  return Error{"invalid type of field `" + std::string(member) +
               "` in the posted message: expected " + std::string(expected)};
}

Result<std::string> string_member(const json& object, std::string_view member) {
  const auto it = object.find(member);
  if (it == object.end()) return missing(member);
  if (!it->is_string()) return wrong_type(member, "a string");
  return it->get<std::string>();
}

Result<std::uint32_t> u32_member(const json& object, std::string_view member) {
  const auto it = object.find(member);
  if (it == object.end()) return missing(member);
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(value);
  }
  return wrong_type(member, "a u32");
}

Result<void> read_options(const json& message, PostedMessage& out) {
  const auto options = message.find("options");
  if (options == message.end() || options->is_null()) return success();
  if (!options->is_object()) return wrong_type("options", "an object");
  if (const auto headers = options->find("headers");
      headers != options->end() && !headers->is_null()) {
    if (!headers->is_object()) return wrong_type("options.headers", "an object");
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return wrong_type("options.headers." + name, "a string");
      out.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (const auto blocked = options->find("customProtocolIpcBlocked");
      blocked != options->end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) return wrong_type("options.customProtocolIpcBlocked", "a boolean");
    out.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  if (const auto id = options->find(DOCUMENT_ID_PROPERTY); id != options->end() && !id->is_null()) {
    const std::string field = "options." + std::string(DOCUMENT_ID_PROPERTY);
    if (!id->is_string()) return wrong_type(field, "a string");
    out.document_id = id->get<std::string>();
    // The id is written into the answer script: only hex digits, as the transport makes it.
    if (out.document_id.empty() || out.document_id.size() > 64 ||
        out.document_id.find_first_not_of("0123456789abcdef") != std::string::npos)
      return wrong_type(field, "a text of up to 64 hex digits");
  }
  return success();
}

}  // namespace

Result<PostedMessage> read_posted_message(std::string_view text) {
  auto parsed = parse_page_json(text);
  if (!parsed) return parsed.error();
  json message = std::move(*parsed);
  if (!message.is_object()) return Error{"the posted message is not a JSON object"};

  PostedMessage out;
  auto command = string_member(message, "cmd");
  if (!command) return command.error();
  out.command = std::move(*command);
  auto callback = u32_member(message, "callback");
  if (!callback) return callback.error();
  out.callback = *callback;
  auto error = u32_member(message, "error");
  if (!error) return error.error();
  out.error = *error;
  const auto payload = message.find("payload");
  if (payload == message.end()) return missing("payload");
  out.payload = std::move(*payload);
  if (auto options = read_options(message, out); !options) return options.error();
  auto key = string_member(message, INVOKE_KEY_FIELD);
  if (!key) return key.error();
  out.invoke_key = std::move(*key);
  return out;
}

}  // namespace tarmel::bridge
