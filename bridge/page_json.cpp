/*
 * Parses page JSON, or only looks for its fault, behind a shared depth check. A flat scan counts
 * open brackets first, so neither the tree-building parse nor the event-only parse meets text
 * nested beyond the limit. Both entry points give the same text for that refusal and otherwise
 * pass on the library's own message.
 */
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
        // Steps over the escaped character, so that the inner quote of "a\"[" does not end the
        // string and expose the bracket.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 128, the 128th open bracket passes and the 129th ends the scan.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Without the zero test, "]][" would wrap the unsigned counter and be refused as too deep
      // instead of reaching the parser as a syntax error.
      --depth;
    }
  }
  return false;
}

// Builds nothing; keeps the parser's failure text.
class NoValue final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    fault = error.what();
    // Returning false stops the parse at the first fault.
    return false;
  }
  std::optional<std::string> fault;
};

}  // namespace

std::optional<std::string> page_json_fault(std::string_view text) {
  if (nests_deeper_than(text, MAX_PAGE_JSON_DEPTH)) return "recursion limit exceeded";
  NoValue reader;
  nlohmann::json::sax_parse(text, &reader);
  return reader.fault;
}

Result<nlohmann::json> parse_page_json(std::string_view text) {
  if (nests_deeper_than(text, MAX_PAGE_JSON_DEPTH)) return Error{"recursion limit exceeded"};
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace tarmel::bridge
