// A picture handed to the window shell as plain pixels (window icon, tray picture).
#pragma once

#include <cstdint>
#include <vector>

namespace tarmel::platform {

// Straight (not premultiplied) RGBA, 4 bytes per pixel, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace tarmel::platform
