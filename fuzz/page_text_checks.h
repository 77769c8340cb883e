// Checks on text that the shell shows or saves under: whether bytes are well-formed UTF-8 and
// which characters change how a text reads without being seen (controls, bidirectional
// formatting, invisible format characters). Written apart from the shell's own filters so that
// a fuzzer does not test a filter against itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/utf8.h"

namespace tarmel::fuzz {

// Whether `bytes` is well-formed UTF-8 throughout.
inline bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t valid_prefix = 0;
    const std::size_t length = utf8_sequence_length(bytes, i, valid_prefix);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The number of characters of well-formed UTF-8 `text`.
inline std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t valid_prefix = 0;
    const std::size_t length = utf8_sequence_length(text, i, valid_prefix);
    i += length > 0 ? length : 1;
  }
  return count;
}

// The characters that are not shown but change how the rest of a text is shown or read: C0 and
// C1 controls and DEL; the Arabic letter mark, the zero-width characters and directional marks
// (U+200B-U+200F), the embeddings and overrides (U+202A-U+202E), the word joiner and invisible
// operators (U+2060-U+2064), the isolates (U+2066-U+2069) and the byte order mark.
inline bool is_unseen_format_character(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Whether well-formed UTF-8 `text` holds none of is_unseen_format_character's characters.
inline bool has_no_unseen_format_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t valid_prefix = 0;
    const std::size_t length = utf8_sequence_length(text, i, valid_prefix);
    if (length == 0) return false;
    if (is_unseen_format_character(utf8_code_point(text, i, length))) return false;
    i += length;
  }
  return true;
}

// Whether every byte of `text` is printable ASCII (what a serialised origin is made of).
inline bool is_printable_ascii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace tarmel::fuzz
