/*
 * Builds JavaScript source as strings and evaluates none of it. A value becomes an expression in
 * json_value_expression, either as plain JSON or as a quoted JSON.parse argument, and
 * run_callback_script inserts such an expression unchanged. Calls of embedded page functions
 * instead serialise their arguments as one JSON array in page_function_call. Both routes pass
 * their JSON through escape_line_separators, and no state is kept between calls.
 */
#include "bridge/answer_scripts.h"

#include <nlohmann/json.hpp>

#include "bridge/page_interface.h"

namespace tarmel::bridge {

// Page functions, embedded at build time (cmake/EmbedScripts.cmake).
extern const std::string_view CHANNEL_FETCH_SCRIPT;

namespace {

constexpr std::string_view LINE_SEPARATOR = "\xE2\x80\xA8";
constexpr std::string_view PARAGRAPH_SEPARATOR = "\xE2\x80\xA9";

std::string bridge_object() { return window_property(BRIDGE_OBJECT); }

}  // namespace

std::string window_property(std::string_view name) {
  std::string out = "window['";
  out += name;
  out += "']";
  return out;
}

std::string escape_line_separators(std::string_view json_text) {
  // Both separators begin with these two bytes, so text without them is copied at once. Other
  // characters that share the prefix, such as the en dash, take the loop and come out unchanged.
  if (json_text.find("\xE2\x80") == std::string_view::npos) return std::string(json_text);
  std::string out;
  out.reserve(json_text.size() + 8);
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const std::string_view rest = json_text.substr(i, 3);
    if (rest == LINE_SEPARATOR || rest == PARAGRAPH_SEPARATOR) {
      out += rest == LINE_SEPARATOR ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this skips the three bytes of the separator.
      i += 2;
    } else {
      out += json_text[i];
    }
  }
  return out;
}

std::string json_value_expression(std::string_view json_text) {
  std::string text = escape_line_separators(json_text);
  const bool structured =
      !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
  if (!structured || json_text.size() <= JSON_PARSE_THRESHOLD) return text;

  std::size_t escaped_length = text.size();
  for (char c : text)
    if (c == '\\' || c == '\'') ++escaped_length;
  // The 14 characters are the 12 of JSON.parse(' and the 2 of the closing quote and bracket.
  if (escaped_length + 14 >= MAX_ESCAPED_LENGTH) return text;

  std::string out;
  out.reserve(escaped_length + 14);
  out += "JSON.parse('";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += "')";
  return out;
}

std::string byte_array_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  // A byte needs at most three digits and a comma, hence four characters each, plus the brackets.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

std::string run_callback_script(std::uint32_t id, std::string_view value_expression) {
  std::string out = bridge_object();
  out += ".runCallback(";
  out += std::to_string(id);
  out += ", ";
  out += value_expression;
  out += ")";
  return out;
}

// Invalid UTF-8 is replaced by U+FFFD; the default error handler of dump would throw instead.
std::string js_string_literal(std::string_view text) {
  return escape_line_separators(
      nlohmann::json(std::string(text))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string console_error_script(std::string_view message) {
  return "console.error(" + js_string_literal(message) + ")";
}

std::string channel_fetch_script(std::uint32_t channel_id, std::uint32_t callback_id) {
  return page_function_call(CHANNEL_FETCH_SCRIPT,
                            {BRIDGE_OBJECT, CHANNEL_FETCH_COMMAND, CHANNEL_ID_HEADER,
                             std::to_string(channel_id), callback_id});
}

// The arguments must be an array, since the first and last character are cut off as its brackets:
// ["a",7] becomes ("a",7), and an empty array becomes ().
std::string page_function_call(std::string_view function_source, const nlohmann::json& arguments) {
  const std::string list = escape_line_separators(
      arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::string out(function_source);
  out += "(";
  out += std::string_view(list).substr(1, list.size() - 2);  // the array's items
  out += ")";
  return out;
}

}  // namespace tarmel::bridge
