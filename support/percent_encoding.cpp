/*
 * Escapes and unescapes bytes for the parts of a URL and checks or repairs UTF-8. A table built at
 * compile time holds one bit per encode set, so the encoder decides on each byte with one lookup.
 * Encoding and lossy decoding both append to a caller's string and copy unchanged runs whole; the
 * variants that return a string wrap them. Percent-decoding yields raw bytes and does not check
 * that they are UTF-8.
 */
#include "support/percent_encoding.h"

#include <array>
#include <cstdint>

#include "support/utf8.h"

namespace tarmel {
namespace {

// A table entry has room for eight sets: an enumerator of 8 or more would be cut to 0 and match no
// byte.
constexpr std::uint8_t bit(EncodeSet set) { return std::uint8_t(1u << static_cast<unsigned>(set)); }

// One byte per input byte; bit n is set when the byte belongs to EncodeSet n.
constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  const auto add = [&table](std::string_view bytes, std::uint8_t sets) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= sets;
  };
  const std::uint8_t all = 0xFF;
  const std::uint8_t fragment = bit(EncodeSet::Fragment);
  // These masks narrow step by step, so a character is added with the widest group that needs it.
  // Fragment stands outside the chain and is named separately: "#" is escaped in a query but not
  // in a fragment.
  const std::uint8_t query_and_up = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) |
                                    bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                                    bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  const std::uint8_t path_and_up = bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                                   bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  const std::uint8_t userinfo_and_up =
      bit(EncodeSet::Userinfo) | bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  const std::uint8_t component_and_up = bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);

  for (unsigned b = 0; b < 0x20; ++b) table[b] = all;
  for (unsigned b = 0x7F; b < 0x100; ++b) table[b] = all;
  add(" \"<>", fragment | query_and_up);
  add("`", fragment | path_and_up);
  add("#", query_and_up);
  add("'", bit(EncodeSet::SpecialQuery) | bit(EncodeSet::FormUrlencoded));
  add("?{}", path_and_up);
  add("/:;=@[\\]^|", userinfo_and_up);
  // "%" is escaped only from Component on. With the Path set an existing "%41" passes unchanged,
  // while Component turns it into "%2541".
  add("$%&+,", component_and_up);
  // With these the form set leaves only letters, digits, "*", "-", "." and "_" as they are. A
  // space becomes "%20", not "+".
  add("!()~", bit(EncodeSet::FormUrlencoded));
  return table;
}

constexpr std::array<std::uint8_t, 256> ENCODE_TABLE = make_encode_table();
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (ENCODE_TABLE[byte] & bit(set)) != 0;
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  const std::uint8_t mask = bit(set);
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if ((ENCODE_TABLE[byte] & mask) == 0) continue;
    // Flushes the unescaped bytes since the last escape; the run is empty when two escapes adjoin.
    out.append(bytes.data() + run_start, i - run_start);
    const char escaped[3] = {'%', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
    out.append(escaped, 3);
    run_start = i + 1;
  }
  out.append(bytes.data() + run_start, bytes.size() - run_start);
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  append_percent_encoded(out, bytes, set);
  return out;
}

// Makes a single pass, so "%2541" gives "%41" and is not decoded again. A "%" without two hex
// digits after it is copied as it stands, and "+" stays "+".
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t prefix = 0;
    // A length of 0 marks an ill-formed sequence; `prefix` matters only to the lossy decoder.
    const std::size_t length = utf8_sequence_length(bytes, i, prefix);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void append_utf8_decoded_lossy(std::string& out, std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  // Well-formed runs are copied whole; pages are mostly ASCII.
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t prefix = 0;
    const std::size_t length = utf8_sequence_length(bytes, i, prefix);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(bytes.data() + run_start, i - run_start);
    out.append(REPLACEMENT);
    // Skips the ill-formed bytes that the one replacement character stands for. `prefix` must be
    // at least 1 here, or the loop would not advance.
    i += prefix;
    run_start = i;
  }
  // Copies the tail after the last replacement, which is the whole input when nothing was
  // ill-formed.
  out.append(bytes.data() + run_start, bytes.size() - run_start);
}

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_decoded_lossy(out, bytes);
  return out;
}

}  // namespace tarmel
