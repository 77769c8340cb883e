/*
 * Turns the body of a call into typed values, one key at a time, and reports failures as values
 * instead of throwing. Each typed reader starts from lookup, directly or through required or
 * optional, which separates a wrong kind of payload from a key that is merely absent. The reader
 * then decides what absence and null mean and checks the JSON type before converting, so get is
 * not called on a mismatched value.
 */
#include "bridge/arguments.h"

#include <limits>

namespace tarmel::bridge {

std::string_view json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "number";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    // Reached by the library's binary and discarded kinds, which have no JSON name.
    default:
      return "bytes";
  }
}

std::string type_mismatch(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + std::string(json_kind(found)) + ", expected " + std::string(expected);
}

Error Arguments::invalid(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + command_ +
               "`: " + std::string(reason)};
}

// Has three outcomes: an error for an empty key or a byte payload, a null pointer for an absent
// key, and otherwise a pointer into the body. A key holding JSON null gives a non-null pointer, so
// callers must test for both. The pointer is valid only as long as the body.
Result<const nlohmann::json*> Arguments::lookup(std::string_view key) const {
  if (key.empty())
    return invalid(
        key, "command " + command_ + " has an argument with no name with a non-optional value");
  const auto* json = std::get_if<nlohmann::json>(body_);
  if (json == nullptr)
    return invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  // A payload such as an array or a bare null has no keys, so a key counts as absent here and
  // optional succeeds with nothing.
  if (!json->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  const auto it = json->find(key);
  return it == json->end() ? nullptr : &*it;
}

Result<nlohmann::json> Arguments::required(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  if (*value == nullptr)
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  if ((*value)->is_null()) return invalid(key, type_mismatch(**value, "a value"));
  return **value;
}

// A byte payload is still an error here, although an absent key is not.
Result<std::optional<nlohmann::json>> Arguments::optional(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  if (*value == nullptr || (*value)->is_null()) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(**value);
}

// Uses lookup rather than required so that a null is reported against the wanted type: "invalid
// type: null, expected a string".
Result<std::string> Arguments::string(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  if (*value == nullptr)
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  if (!(*value)->is_string()) return invalid(key, type_mismatch(**value, "a string"));
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
  auto value = optional(key);
  if (!value) return value.error();
  if (!value->has_value()) return std::optional<std::string>();
  if (!(*value)->is_string()) return invalid(key, type_mismatch(**value, "a string"));
  return std::optional<std::string>((*value)->get<std::string>());
}

// One item of another type fails the whole list, and the message names the kind of that item. An
// empty array gives an empty list.
Result<std::vector<std::string>> Arguments::string_list(std::string_view key) const {
  auto value = required(key);
  if (!value) return value.error();
  if (!value->is_array()) return invalid(key, type_mismatch(*value, "an array of strings"));
  std::vector<std::string> out;
  for (const auto& item : *value) {
    if (!item.is_string()) return invalid(key, type_mismatch(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::uint32_t> Arguments::u32(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  if (*value == nullptr)
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  // The JSON parser stores integers without a minus sign as unsigned, so -1 and 3.0 both fail this
  // test. 4294967295 is accepted, while 4294967296 falls through to the mismatch text, which then
  // reads "number, expected a u32".
  if ((*value)->is_number_unsigned()) {
    const auto n = (*value)->get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return invalid(key, type_mismatch(**value, "a u32"));
}

Result<double> Arguments::number(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value.error();
  if (*value == nullptr)
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  // Accepts integers as well as floats; an integer beyond 2^53 may be rounded by the conversion to
  // double.
  if (!(*value)->is_number()) return invalid(key, type_mismatch(**value, "a number"));
  return (*value)->get<double>();
}

}  // namespace tarmel::bridge
