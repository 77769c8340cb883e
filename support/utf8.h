// Reading UTF-8 one code point at a time, as the URL parser, the lossy decoder and the name
// checks need it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarmel {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when the bytes there do not
// start one (no overlong forms, no surrogates, at most U+10FFFF). `valid_prefix` receives the
// length of the longest prefix that could still have become a well-formed sequence (the
// "maximal subpart" that one U+FFFD replaces).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i, std::size_t& valid_prefix);

// The code point of the well-formed sequence of `length` bytes at bytes[i], as measured by
// utf8_sequence_length.
char32_t utf8_code_point(std::string_view bytes, std::size_t i, std::size_t length);

}  // namespace tarmel
