// Windows icon files (.ico) whose images are PNG streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/result.h"

namespace tarmel::icons {

struct IcoImage {
  std::uint32_t size = 0;  // width and height in pixels, 1 to 256
  std::vector<std::uint8_t> png;
};

// The icon file holding `images` in the given order.
std::vector<std::uint8_t> write_ico(std::span<const IcoImage> images);

// The images of an icon file in directory order; the sizes are those of the directory.
Result<std::vector<IcoImage>> read_ico(std::span<const std::uint8_t> file);

// The images of the icon file at `path`; fails when it cannot be read or holds no image.
Result<std::vector<IcoImage>> read_ico_file(const std::string& path);

}  // namespace tarmel::icons
