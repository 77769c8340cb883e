// The host parser of URLs: domains, IPv4 and IPv6 addresses, and the opaque hosts of
// non-special schemes.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

// Parses `input` (the host text of a URL, still percent-encoded) and appends the serialised
// host to `out`. `is_special` selects domain parsing (special schemes) over opaque hosts.
// On failure `out` may hold a partial host; the caller discards it.
Result<HostKind> append_host(std::string& out, std::string_view input, bool is_special);

}  // namespace tarmel::url
