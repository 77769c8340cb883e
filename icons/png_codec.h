// PNG images as straight (not premultiplied) 8-bit RGBA, rows top to bottom.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "support/result.h"

namespace tarmel::icons {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// An 8-bit RGBA PNG (colour type 6) of `image`.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Decodes any PNG into straight 8-bit RGBA.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace tarmel::icons
