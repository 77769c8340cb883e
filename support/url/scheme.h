// The special schemes of URLs and their default ports.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarmel::url {

enum class SchemeKind : std::uint8_t { NotSpecial, Ftp, File, Http, Https, Ws, Wss };

struct SpecialScheme {
  std::string_view name;
  SchemeKind kind;
  int default_port;  // -1: none
};

// Both lookups take the first match, so names and kinds must each stay unique. NotSpecial has no
// row and comes only from the fallback.
inline constexpr SpecialScheme SPECIAL_SCHEMES[] = {
    {"ftp", SchemeKind::Ftp, 21},   {"file", SchemeKind::File, -1},
    {"http", SchemeKind::Http, 80}, {"https", SchemeKind::Https, 443},
    {"ws", SchemeKind::Ws, 80},     {"wss", SchemeKind::Wss, 443},
};

// `scheme` is in lower case.
inline SchemeKind scheme_kind(std::string_view scheme) {
  for (const auto& special : SPECIAL_SCHEMES) {
    if (special.name == scheme) return special.kind;
  }
  return SchemeKind::NotSpecial;
}

// File and NotSpecial both give -1, which equals no port number, so read_port keeps any explicit
// port for them; for Http, port 80 becomes absent.
inline int default_port(SchemeKind kind) {
  for (const auto& special : SPECIAL_SCHEMES) {
    if (special.kind == kind) return special.default_port;
  }
  return -1;
}

}  // namespace tarmel::url
