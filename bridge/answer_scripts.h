// The scripts by which the shell answers on the message transport: it evaluates them in the
// calling page. Every value placed into a script is JSON text or a number, so the page's
// data can never become code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace tarmel::bridge {

// JSON text longer than this that starts with "{" or "[" is written as a JSON.parse('...')
// call: the engine parses it faster than an object literal.
inline constexpr std::size_t JSON_PARSE_THRESHOLD = 10240;
// From this length on the escaped JSON.parse form is not used (it would exceed what an engine
// accepts as a string); the plain JSON text is written instead.
inline constexpr std::size_t MAX_ESCAPED_LENGTH = 1073741822;

// A JavaScript expression for the value of `json_text`.
std::string json_value_expression(std::string_view json_text);

// "[1,2,3]"
std::string byte_array_text(std::span<const std::uint8_t> bytes);

// Calls the bridge object's runCallback with `id` and the value written by `value_expression`.
std::string run_callback_script(std::uint32_t id, std::string_view value_expression);

// Writes `message` to the page's console as an error.
std::string console_error_script(std::string_view message);

// Tells the page to collect the body stored under `channel_id` and to pass it to the callback
// `callback_id`; a failure of that fetch goes to the page's console.
std::string channel_fetch_script(std::uint32_t channel_id, std::uint32_t callback_id);

// Returns `json_text` with U+2028 and U+2029 written as escapes, which JSON allows only inside
// strings and where the escape means the same character.
std::string escape_line_separators(std::string_view json_text);

// A JSON string literal for `text`, safe to place into a script.
std::string js_string_literal(std::string_view text);

// A call of the page function `function_source` (a parenthesised function expression of
// bridge/scripts/) with `arguments`, a JSON array whose items become its arguments.
std::string page_function_call(std::string_view function_source, const nlohmann::json& arguments);

// "window['<name>']": the global property `name`, one of the page interface's constant names
// (never page data).
std::string window_property(std::string_view name);

}  // namespace tarmel::bridge
