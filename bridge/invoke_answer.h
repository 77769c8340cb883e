// The outcome of a page call: success with JSON text, success with bytes, or failure with the
// JSON text of a value (for the bridge's own refusals, a JSON string holding a message).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tarmel::bridge {

struct InvokeAnswer {
  enum class Kind { Json, Bytes, Failure };

  Kind kind = Kind::Json;
  std::string json;                 // Json, Failure: JSON text
  std::vector<std::uint8_t> bytes;  // Bytes

  static InvokeAnswer ok(const nlohmann::json& value) {
    return {Kind::Json, to_json_text(value), {}};
  }
  static InvokeAnswer ok_json_text(std::string text) { return {Kind::Json, std::move(text), {}}; }
  static InvokeAnswer ok_bytes(std::vector<std::uint8_t> bytes) {
    return {Kind::Bytes, {}, std::move(bytes)};
  }
  static InvokeAnswer failure(std::string_view message) {
    return {Kind::Failure, to_json_text(nlohmann::json(std::string(message))), {}};
  }

  bool is_failure() const { return kind == Kind::Failure; }

  // Compact JSON text; text that is not valid UTF-8 is written with replacement characters
  // instead of failing, so every value can be answered.
  static std::string to_json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};

}  // namespace tarmel::bridge
