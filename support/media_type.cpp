/*
 * Reduces a content type value to its lower-case essence. The value is cut at the first ";",
 * trimmed, split at the first "/" and both halves are checked as tokens before a copy is lowered.
 */
#include "support/media_type.h"

#include <cctype>

namespace tarmel {

namespace {

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// above 0x7F may have.
bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!is_token_char(c)) return false;
  return true;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

Result<std::string> parse_media_type_essence(std::string_view value) {
  const std::string_view essence = trim(value.substr(0, value.find(';')));
  const auto slash = essence.find('/');
  // "/" is no token character, so a second slash fails in the right half: "a/b/c" leaves "b/c".
  // Inner blanks fail the same way.
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
      !is_token(essence.substr(slash + 1)))
    return Error{"unknown content type"};
  std::string out(essence);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace tarmel
