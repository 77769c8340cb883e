/*
 * Measures a sequence by letting the lead byte set its length and the range of its second byte,
 * then decodes it in a separate step. Decoding checks nothing, so it needs the nonzero length that
 * measuring returned: 0 would index before LEAD_MASKS.
 */
#include "support/utf8.h"

namespace tarmel {

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i, std::size_t& valid_prefix) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  valid_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // A second byte below A0 after E0 would be overlong; one above 9F after ED would encode a
    // surrogate.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= bytes.size()) return 0;
    const unsigned char next = byte(i + k);
    if (next < lower || next > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    // For E2 82 at the end of the input this reaches 2 while the result is 0.
    valid_prefix = k + 1;
  }
  return needed + 1;
}

char32_t utf8_code_point(std::string_view bytes, std::size_t i, std::size_t length) {
  static constexpr unsigned char LEAD_MASKS[] = {0x7F, 0x1F, 0x0F, 0x07};
  // E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t c = static_cast<unsigned char>(bytes[i]) & LEAD_MASKS[length - 1];
  for (std::size_t k = 1; k < length; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
  }
  return c;
}

}  // namespace tarmel
