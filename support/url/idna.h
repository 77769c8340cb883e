// Domain to ASCII: the UTS #46 processing (non-transitional, no STD3 rules, no DNS length
// check) that turns the host of a special URL into its ASCII form.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::url {

// Appends the ASCII form of `domain` (well-formed UTF-8) to `out`. ASCII labels are lowered
// in place; labels outside ASCII and "xn--" labels go through libidn2. Returns false when a
// label is not a valid internationalised label; `out` then holds a partial result.
bool append_domain_to_ascii(std::string& out, std::string_view domain);

}  // namespace tarmel::url
