// The failures of the URL parser and their texts, which callers pass on unchanged.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel::url {

// Each value is the index of its text in PARSE_ERROR_TEXTS, so a new failure must go at the same
// position in both lists.
enum class ParseError {
  EmptyHost,
  InvalidInternationalDomainName,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  RelativeUrlWithCannotBeABaseBase,
  SetHostOnCannotBeABaseUrl,
  Overflow,
};

// The size is written by hand: with too few texts the array would still compile and end in empty
// ones.
inline constexpr std::array<std::string_view, 10> PARSE_ERROR_TEXTS = {
    "empty host",
    "invalid international domain name",
    "invalid port number",
    "invalid IPv4 address",
    "invalid IPv6 address",
    "invalid domain character",
    "relative URL without a base",
    "relative URL with a cannot-be-a-base base",
    "a cannot-be-a-base URL doesn\u2019t have a host to set",
    "URLs more than 4 GB are not supported",
};

// Only the text goes into the Error, not the enum value.
inline Error make_error(ParseError error) {
  return Error{std::string(PARSE_ERROR_TEXTS[static_cast<std::size_t>(error)])};
}

}  // namespace tarmel::url
