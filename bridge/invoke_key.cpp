#include "bridge/invoke_key.h"

#include <array>
#include <cstdint>

#include "platform/system_services.h"
#include "support/z85.h"

namespace tarmel::bridge {

Result<InvokeKey> InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = platform::fill_random_bytes(bytes); !filled)
    return Error{"cannot read random bytes for the invoke key: " + filled.error().message};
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
