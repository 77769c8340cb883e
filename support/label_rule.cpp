/*
 * Tests a name by code point, not by byte, so letters beyond ASCII can pass too.
 */
#include "support/label_rule.h"

#include "support/unicode_class.h"

namespace tarmel {
namespace {

bool is_label_character(char32_t c) {
  return c == U'-' || c == U'/' || c == U':' || c == U'_' || is_alphanumeric(c);
}

}  // namespace

bool is_valid_label(std::string_view name) { return all_code_points(name, is_label_character); }

}  // namespace tarmel
