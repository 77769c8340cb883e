// The icon every window gets unless it sets its own.
#pragma once

#include <cstdint>
#include <vector>

namespace tarmel {

// Straight (not premultiplied) RGBA, 8 bits per channel, rows top to bottom.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The 16 x 16 mark, decoded at build time from the first image of the icon file.
WindowIcon default_window_icon();

}  // namespace tarmel
