/*
 * Sorts the host text of a URL into one of three paths: a bracketed IPv6 address, an opaque host
 * that is only checked and escaped, or a domain. A domain is percent-decoded, converted to ASCII
 * straight into the output, checked for forbidden characters, and rewritten as an IPv4 address if
 * its last label is a number. The checks share one table built at compile time, with a bit for
 * each kind of host.
 */
#include "support/url/host.h"

#include <array>

#include "support/percent_encoding.h"
#include "support/url/idna.h"
#include "support/url/ip_address.h"
#include "support/url/parse_error.h"

namespace tarmel::url {
namespace {

enum : unsigned char { FORBIDDEN_IN_HOST = 1, FORBIDDEN_IN_DOMAIN = 2 };

constexpr std::array<unsigned char, 256> make_forbidden_table() {
  std::array<unsigned char, 256> table{};
  // The length is given because the literal begins with a NUL, at which a view built from the
  // pointer alone would end.
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    table[static_cast<unsigned char>(c)] = FORBIDDEN_IN_HOST | FORBIDDEN_IN_DOMAIN;
  }
  for (unsigned b = 0; b < 0x20; ++b) table[b] |= FORBIDDEN_IN_DOMAIN;
  // Without the host bit, "%" stays legal in opaque hosts, whose escapes are passed through
  // undecoded.
  table['%'] |= FORBIDDEN_IN_DOMAIN;
  table[0x7F] |= FORBIDDEN_IN_DOMAIN;
  return table;
}

constexpr std::array<unsigned char, 256> FORBIDDEN = make_forbidden_table();

bool contains_forbidden(std::string_view text, unsigned char kind) {
  for (char c : text) {
    if (FORBIDDEN[static_cast<unsigned char>(c)] & kind) return true;
  }
  return false;
}

Result<HostKind> append_ipv6_host(std::string& out, std::string_view input) {
  if (input.size() < 2 || input.back() != ']') return make_error(ParseError::InvalidIpv6Address);
  // Drops the brackets: "[::1]" is parsed as "::1".
  const auto address = parse_ipv6(input.substr(1, input.size() - 2));
  if (!address) return make_error(ParseError::InvalidIpv6Address);
  out.push_back('[');
  append_ipv6(out, *address);
  out.push_back(']');
  return HostKind::Ipv6;
}

Result<HostKind> append_opaque_host(std::string& out, std::string_view input) {
  if (contains_forbidden(input, FORBIDDEN_IN_HOST)) {
    return make_error(ParseError::InvalidDomainCharacter);
  }
  append_percent_encoded(out, input, EncodeSet::C0Control);
  return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

// `domain` is the percent-decoded host as well-formed UTF-8.
Result<HostKind> append_domain(std::string& out, std::string_view domain) {
  // `out` already holds the URL up to the host, so only the text from here on is examined or
  // replaced.
  const std::size_t start = out.size();
  if (!append_domain_to_ascii(out, domain)) {
    // A label that fails only because it holds a character no host may contain reports that
    // character rather than the label.
    return make_error(contains_forbidden(domain, FORBIDDEN_IN_DOMAIN)
                          ? ParseError::InvalidDomainCharacter
                          : ParseError::InvalidInternationalDomainName);
  }
  const std::string_view ascii(out.data() + start, out.size() - start);
  if (ascii.empty()) return make_error(ParseError::InvalidInternationalDomainName);
  // ASCII labels are merely lowered by the conversion, so a space or "%" in them is caught here.
  if (contains_forbidden(ascii, FORBIDDEN_IN_DOMAIN)) {
    return make_error(ParseError::InvalidDomainCharacter);
  }
  if (!ends_in_a_number(ascii)) return HostKind::Domain;
  const auto address = parse_ipv4(ascii);
  if (!address) return make_error(ParseError::InvalidIpv4Address);
  out.resize(start);
  append_ipv4(out, *address);
  return HostKind::Ipv4;
}

// The domain is decoded as UTF-8 without a byte order mark.
std::string_view without_bom(std::string_view text) {
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
  return text;
}

}  // namespace

Result<HostKind> append_host(std::string& out, std::string_view input, bool is_special) {
  if (!input.empty() && input.front() == '[') return append_ipv6_host(out, input);
  if (!is_special) return append_opaque_host(out, input);
  if (input.empty()) return make_error(ParseError::EmptyHost);
  if (input.find('%') == std::string_view::npos) return append_domain(out, without_bom(input));
  // Decoded just once: "%2541" becomes "%41", whose remaining "%" append_domain refuses.
  const std::string decoded = percent_decode(input);
  if (is_valid_utf8(decoded)) return append_domain(out, without_bom(decoded));
  // The decoded temporary lives until the end of the full expression, so the view into it is valid
  // throughout the call.
  return append_domain(out, without_bom(utf8_decode_lossy(decoded)));
}

}  // namespace tarmel::url
