// Reading a command's arguments by key. Every failure comes back in the text the page gets:
// "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke_request.h"
#include "support/result.h"

namespace tarmel::bridge {

class Arguments {
 public:
  // `command` is the name used in messages: the command part of a plugin command, or the own
  // command's name. `body` must outlive the reader.
  Arguments(std::string command, const InvokeBody& body)
      : command_(std::move(command)), body_(&body) {}

  const std::string& command() const { return command_; }
  const InvokeBody& body() const { return *body_; }

  // The value under `key`, which must be present and not null.
  Result<nlohmann::json> required(std::string_view key) const;
  // The value under `key`, or nothing when it is absent or null.
  Result<std::optional<nlohmann::json>> optional(std::string_view key) const;

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::vector<std::string>> string_list(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<double> number(std::string_view key) const;

  // The bad-arguments text for `key` with `reason` as the inner text.
  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  Result<const nlohmann::json*> lookup(std::string_view key) const;

  std::string command_;
  const InvokeBody* body_;
};

// "null", "boolean", "number", "string", "array" or "object".
std::string_view json_kind(const nlohmann::json& value);

// "invalid type: {kind}, expected {expected}"
std::string type_mismatch(const nlohmann::json& found, std::string_view expected);

}  // namespace tarmel::bridge
