// Character classes of Unicode that the shell's name checks need. The classes come from the
// Unicode Character Database of the build machine (Debian's package unicode-data), turned into
// range tables at build time (cmake/UnicodeClasses.cmake); no Unicode library is linked.
#pragma once

#include <string_view>

namespace tarmel {

// True for a letter or digit of any script: the Unicode property Alphabetic, or a general
// category of Number (Nd, Nl, No).
bool is_alphanumeric(char32_t code_point);

// True when `utf8` is well-formed UTF-8 and every code point in it satisfies `accept`.
bool all_code_points(std::string_view utf8, bool (*accept)(char32_t));

}  // namespace tarmel
