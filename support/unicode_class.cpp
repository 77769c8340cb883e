#include "support/unicode_class.h"

#include <algorithm>
#include <span>

#include "support/unicode_tables.h"  // generated from the Unicode Character Database
#include "support/utf8.h"

namespace tarmel {
namespace {

using unicode_tables::CodePointRange;

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
  // The first range that does not end before `c`; `c` is in the class when it starts at or
  // before `c`.
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                   [](const CodePointRange& r, char32_t v) { return r.last < v; });
  return it != ranges.end() && it->first <= c;
}

}  // namespace

bool is_alphanumeric(char32_t code_point) {
  return in_ranges(unicode_tables::ALPHABETIC_RANGES, code_point) ||
         in_ranges(unicode_tables::NUMBER_RANGES, code_point);
}

bool all_code_points(std::string_view utf8, bool (*accept)(char32_t)) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t prefix = 0;
    const std::size_t length = utf8_sequence_length(utf8, i, prefix);
    if (length == 0 || !accept(utf8_code_point(utf8, i, length))) return false;
    i += length;
  }
  return true;
}

}  // namespace tarmel
