/*
 * Converts a domain to ASCII label by label, appending to the caller's string as it goes. The scan
 * in append_domain_to_ascii cuts at each separator and sends the label down one of two ways: ASCII
 * labels are lowered in the output, others are converted by libidn2. The first label that fails
 * stops the work.
 */
#include "support/url/idna.h"

#include <idn2.h>

#include <string>

namespace tarmel::url {
namespace {

// The full stops that UTS #46 maps to "." (ideographic, fullwidth and halfwidth ideographic).
constexpr std::string_view DOT_VARIANTS[] = {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};

// Length of the label separator at domain[i], or 0 when there is none.
std::size_t separator_length(std::string_view domain, std::size_t i) {
  if (domain[i] == '.') return 1;
  const auto lead = static_cast<unsigned char>(domain[i]);
  // These are the lead bytes of the variants, so other bytes are dismissed without comparing
  // strings.
  if (lead != 0xE3 && lead != 0xEF) return 0;
  for (std::string_view dot : DOT_VARIANTS) {
    if (domain.substr(i, dot.size()) == dot) return dot.size();
  }
  return 0;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Accepts either case, since it is given the label as it was before lowering.
bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
         (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

bool append_lowered_ascii(std::string& out, std::string_view label) {
  const std::size_t start = out.size();
  out.append(label);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] + ('a' - 'A'));
  }
  if (!starts_with_ace_prefix(label)) return true;
  // An "xn--" label must hold valid Punycode of a valid label.
  const std::string lowered = out.substr(start);
  char* checked = nullptr;
  // Only the return code matters here; the converted text is freed and `out` keeps the lowered
  // label.
  const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(lowered.c_str()),
                                reinterpret_cast<uint8_t**>(&checked), IDN2_NONTRANSITIONAL);
  idn2_free(checked);
  return rc == IDN2_OK;
}

bool append_international_label(std::string& out, std::string_view label) {
  // libidn2 reads a C string, so a label with a NUL would be converted only up to it.
  if (label.find('\0') != std::string_view::npos) return false;
  const std::string input(label);
  char* ascii = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                                reinterpret_cast<uint8_t**>(&ascii), IDN2_NONTRANSITIONAL);
  if (rc == IDN2_OK && ascii != nullptr) out.append(ascii);
  idn2_free(ascii);
  return rc == IDN2_OK;
}

}  // namespace

bool append_domain_to_ascii(std::string& out, std::string_view domain) {
  std::size_t label_start = 0;
  std::size_t i = 0;
  while (true) {
    // The end of the domain counts as a separator so that the last label takes the same path as
    // the others.
    const std::size_t separator = i < domain.size() ? separator_length(domain, i) : 1;
    if (separator == 0) {
      ++i;
      continue;
    }
    // Empty labels are ASCII and pass, so "a..b" and a trailing dot are kept.
    const std::string_view label = domain.substr(label_start, i - label_start);
    const bool ok =
        is_ascii(label) ? append_lowered_ascii(out, label) : append_international_label(out, label);
    if (!ok) return false;
    if (i >= domain.size()) return true;
    // Whatever separator was found, a plain dot is written.
    out.push_back('.');
    i += separator;
    label_start = i;
  }
}

}  // namespace tarmel::url
