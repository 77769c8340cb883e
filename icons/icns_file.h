// Apple icon files (.icns) whose images are PNG streams.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "support/result.h"

namespace tarmel::icons {

struct IcnsImage {
  std::array<char, 4> type;  // e.g. "ic07" for 128 x 128
  std::vector<std::uint8_t> png;
};

std::vector<std::uint8_t> write_icns(std::span<const IcnsImage> images);

// The images of an icon file in file order.
Result<std::vector<IcnsImage>> read_icns(std::span<const std::uint8_t> file);

}  // namespace tarmel::icons
