// Draws the product mark, a bold rounded X in the accent colour on a transparent background,
// and writes the icon files of the package:
//   32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.icns, and icon.ico with seven PNG
//   images of 16, 24, 32, 48, 64, 128 and 256 px in this order.
//
// Usage: draw_icons <output folder>

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "icons/icns_file.h"
#include "icons/ico_file.h"
#include "icons/png_codec.h"

namespace fs = std::filesystem;
using tarmel::icons::RgbaImage;

namespace {

// The accent colour "#db3000".
constexpr std::uint8_t MARK_RED = 0xdb;
constexpr std::uint8_t MARK_GREEN = 0x30;
constexpr std::uint8_t MARK_BLUE = 0x00;

// At 16 px the mark fills rows and columns 3 to 12: a margin of 3/16 on every side.
constexpr double MARGIN_PER_SIZE = 3.0 / 16.0;
// Stroke width of each bar of the X, as a share of the mark's box.
constexpr double STROKE_PER_BOX = 0.3;
// Coverage below this is dropped: such pixels are all but invisible and only blur the mark's
// outline at small sizes.
constexpr std::uint8_t FAINT_COVERAGE = 16;

constexpr std::uint32_t ICO_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

struct IcnsSize {
  std::array<char, 4> type;
  std::uint32_t size;
};
constexpr IcnsSize ICNS_SIZES[] = {
    {{'i', 'c', 'p', '4'}, 16},   {{'i', 'c', 'p', '5'}, 32},  {{'i', 'c', 'p', '6'}, 64},
    {{'i', 'c', '0', '7'}, 128},  {{'i', 'c', '0', '8'}, 256}, {{'i', 'c', '0', '9'}, 512},
    {{'i', 'c', '1', '0'}, 1024},
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Coverage of the X at `size` px, one byte per pixel, rows top to bottom. The box is snapped
// to whole pixels and the bar width to a whole number of pixels, so edges stay crisp.
std::vector<std::uint8_t> draw_coverage(std::uint32_t size) {
  const int n = static_cast<int>(size);
  const double margin = std::lround(n * MARGIN_PER_SIZE);
  const double box = n - 2 * margin;
  const double stroke = std::max(2.0, std::round(box * STROKE_PER_BOX));
  const double lo = margin + stroke / 2;  // round caps reach exactly to the box's edge
  const double hi = n - margin - stroke / 2;

  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, n, n));
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  cairo_set_line_width(cr.get(), stroke);
  cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr.get(), lo, lo);
  cairo_line_to(cr.get(), hi, hi);
  cairo_move_to(cr.get(), hi, lo);
  cairo_line_to(cr.get(), lo, hi);
  cairo_stroke(cr.get());
  cairo_surface_flush(surface.get());

  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::vector<std::uint8_t> coverage(size * size);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::uint8_t value = data[y * stride + x];
      coverage[y * n + x] = value < FAINT_COVERAGE ? 0 : value;
    }
  }
  return coverage;
}

// The rasteriser's sampling is not exactly symmetric; mirror the top-left quadrant onto the
// other three so the mark is mirror-symmetric about both axes to the last pixel.
void mirror_top_left_quadrant(std::vector<std::uint8_t>& coverage, std::uint32_t size) {
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint32_t qy = y < size / 2 ? y : size - 1 - y;
      const std::uint32_t qx = x < size / 2 ? x : size - 1 - x;
      coverage[y * size + x] = coverage[qy * size + qx];
    }
  }
}

// Straight RGBA: the accent colour wherever the mark covers a pixel, alpha the coverage.
RgbaImage draw_mark(std::uint32_t size) {
  std::vector<std::uint8_t> coverage = draw_coverage(size);
  mirror_top_left_quadrant(coverage, size);
  RgbaImage image{size, size, std::vector<std::uint8_t>(coverage.size() * 4, 0)};
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    if (coverage[i] == 0) continue;
    image.pixels[i * 4 + 0] = MARK_RED;
    image.pixels[i * 4 + 1] = MARK_GREEN;
    image.pixels[i * 4 + 2] = MARK_BLUE;
    image.pixels[i * 4 + 3] = coverage[i];
  }
  return image;
}

std::vector<std::uint8_t> mark_png(std::uint32_t size) {
  auto png = tarmel::icons::encode_png(draw_mark(size));
  if (!png) {
    std::cerr << "draw_icons: " << png.error().message << "\n";
    std::exit(1);
  }
  return std::move(png).value();
}

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) std::cerr << "draw_icons: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: draw_icons <output folder>\n";
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code error;
  fs::create_directories(dir, error);

  std::vector<tarmel::icons::IcoImage> ico;
  for (std::uint32_t size : ICO_SIZES) ico.push_back({size, mark_png(size)});
  std::vector<tarmel::icons::IcnsImage> icns;
  for (const IcnsSize& entry : ICNS_SIZES) icns.push_back({entry.type, mark_png(entry.size)});

  const bool written = write_file(dir / "32x32.png", mark_png(32)) &&
                       write_file(dir / "128x128.png", mark_png(128)) &&
                       write_file(dir / "128x128@2x.png", mark_png(256)) &&
                       write_file(dir / "icon.icns", tarmel::icons::write_icns(icns)) &&
                       write_file(dir / "icon.ico", tarmel::icons::write_ico(ico));
  return written ? 0 : 1;
}
