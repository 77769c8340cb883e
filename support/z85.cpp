/*
 * Turns each group of four bytes into five base-85 digits, refusing input that does not divide
 * into whole groups; empty input gives an empty string.
 */
#include "support/z85.h"

#include <cstddef>
#include <string_view>

namespace tarmel {

namespace {

constexpr std::string_view Z85_ALPHABET =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(Z85_ALPHABET.size() == 85);

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return Error{"Z85 input length must be a multiple of 4"};
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char digits[5];
    // Remainders come out least significant first, so the digits are filled from the back: 85
    // becomes "00010". Five digits suffice because 85^5 exceeds 2^32.
    for (int d = 4; d >= 0; --d) {
      digits[d] = Z85_ALPHABET[value % 85];
      value /= 85;
    }
    out.append(digits, 5);
  }
  return out;
}

}  // namespace tarmel
