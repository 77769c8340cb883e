#include "bridge/page_json.h"

namespace tarmel::bridge {

namespace {

// Whether arrays and objects in `text` open more than `limit` levels deep; brackets inside
// strings do not count. Runs before parsing, so that no deep value is ever built.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<nlohmann::json> parse_page_json(std::string_view text) {
  if (nests_deeper_than(text, MAX_PAGE_JSON_DEPTH)) return Error{"recursion limit exceeded"};
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace tarmel::bridge
