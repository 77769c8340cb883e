// Parsing JSON that a page sent. The JSON library copies, compares and writes values by
// recursion, so a deeply nested value from a page (a few hundred kilobytes of "[") would
// overflow the stack of whatever touches it next; page JSON is refused beyond a fixed depth.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel::bridge {

// Arrays and objects may nest this deep in page JSON; one more level is refused.
inline constexpr std::size_t MAX_PAGE_JSON_DEPTH = 128;

// The JSON value of `text`, or the parser's message; "recursion limit exceeded" when arrays and
// objects nest deeper than MAX_PAGE_JSON_DEPTH.
Result<nlohmann::json> parse_page_json(std::string_view text);

// The failure text that parse_page_json gives for `text`, found without building any value;
// nothing when it would parse.
std::optional<std::string> page_json_fault(std::string_view text);

}  // namespace tarmel::bridge
