// Z85, the base-85 text encoding of ZeroMQ RFC 32: every 4 bytes become 5 printable characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/result.h"

namespace tarmel {

// Encodes `bytes`, whose length must be a multiple of 4: each group is read as a big-endian
// 32-bit number and written as 5 digits, most significant first.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace tarmel
