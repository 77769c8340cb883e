#include "bridge/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/z85.h"

namespace tarmel::bridge {

Result<InvokeKey> InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("cannot read random bytes for the invoke key: ") +
                   std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(n);
  }
  auto text = z85_encode(bytes);
  if (!text) return text.error();
  return InvokeKey(std::move(*text));
}

bool InvokeKey::matches(std::string_view candidate) const {
  if (candidate.size() != text_.size()) return false;
  // Every character is compared, whatever the first difference; the accumulator is volatile so
  // the compiler cannot end the loop early.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i)
    difference = difference | static_cast<unsigned char>(text_[i] ^ candidate[i]);
  return difference == 0;
}

}  // namespace tarmel::bridge
