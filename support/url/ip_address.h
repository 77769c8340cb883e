// Parsing and serialising of the IPv4 and IPv6 hosts of URLs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarmel::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label of an ASCII domain (ignoring one trailing dot) is a
// number, so that the domain must be read as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Reads an IPv4 address in any of its forms: one to four parts, each decimal, octal
// (leading "0") or hexadecimal ("0x"); the last part fills the remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);

// Reads the text between the brackets of an IPv6 host, with "::" compression and a trailing
// dotted IPv4 part.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

void append_ipv4(std::string& out, std::uint32_t address);

// Lower-case hex pieces; the first longest run of two or more zero pieces becomes "::".
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace tarmel::url
