// Percent-encoding and -decoding of byte strings, and lossy UTF-8 decoding, as URLs and
// form bodies use them.
#pragma once

#include <string>
#include <string_view>

namespace tarmel {

// The percent-encode sets of the URL Standard. Each set contains the one before it in the
// chain C0Control < Fragment, C0Control < Query < SpecialQuery, Query < Path < Userinfo <
// Component < FormUrlencoded. Every byte >= 0x80 is in every set, so a UTF-8 encoded
// code point outside ASCII is always encoded byte by byte.
enum class EncodeSet : unsigned char {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

// True when `byte` must be written as "%XX" in a component that uses `set`.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, writing each byte of `set` as "%" and two upper-case hex digits.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Returns `bytes` percent-encoded with `set`.
std::string percent_encode(std::string_view bytes, EncodeSet set);

// Replaces each "%" followed by two hex digits with the byte they name; every other byte,
// including a "%" without two hex digits after it, is kept as it is. The result is bytes,
// not necessarily UTF-8.
std::string percent_decode(std::string_view input);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8 and returns it re-encoded, with every maximal invalid subsequence
// replaced by U+FFFD. A leading byte order mark is kept (the caller strips it if it must).
std::string utf8_decode_lossy(std::string_view bytes);

// Appends the result of utf8_decode_lossy(bytes) to `out`.
void append_utf8_decoded_lossy(std::string& out, std::string_view bytes);

}  // namespace tarmel
