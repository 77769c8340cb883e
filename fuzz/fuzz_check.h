// The one way a fuzz target reports a broken property: it names the property and the
// values involved on the standard error stream and aborts, which libFuzzer records as a
// crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarmel::fuzz {

// `bytes` with every byte outside printable ASCII, and the backslash, written as \xHH.
inline std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

// `detail` is text, or a function that makes it; it is only made when the property fails,
// so that checking stays cheap on the fuzzer's hot path.
template <typename Detail = std::string_view>
void check(bool holds, std::string_view property, const Detail& detail = {}) {
  if (holds) return;
  std::string text;
  if constexpr (std::is_invocable_v<Detail>) {
    text = detail();
  } else {
    text = std::string(std::string_view(detail));
  }
  std::fprintf(stderr, "property broken: %.*s\n  %s\n", int(property.size()), property.data(),
               text.c_str());
  std::abort();
}

}  // namespace tarmel::fuzz
