// The icon files drawn at build time and the default window icon decoded from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "context/window_icon.h"
#include "icons/icns_file.h"
#include "icons/ico_file.h"
#include "icons/png_codec.h"

namespace tarmel::icons {
namespace {

// Red, green and blue only; alpha is checked separately because the mark's pixels may be partly
// transparent.
constexpr std::uint8_t MARK_RGB[] = {0xdb, 0x30, 0x00};

// Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. A file
// that can't be opened gives an empty vector, which the callers' own checks then reject.
std::vector<std::uint8_t> read_icon_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(TARMEL_ICONS_DIR) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bit depth and colour type from the IHDR chunk, which every PNG starts with.
void expect_8bit_rgba_png(const std::vector<std::uint8_t>& png, const std::string& name) {
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Eight signature bytes, a four-byte length and the four-byte type put the IHDR data at offset
  // 16. Width and height take eight bytes, so the bit depth is at 24 and the colour type at 25.
  // Hence at least 26 bytes are needed before indexing.
  ASSERT_GE(png.size(), 26u) << name;
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin())) << name;
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR") << name;
  EXPECT_EQ(png[24], 8) << name << ": bit depth";
  EXPECT_EQ(png[25], 6) << name << ": colour type RGBA";
}

// A view of a square image, row by row with four bytes per pixel: at 16 px, pixel (3, 2) starts at
// (2 * 16 + 3) * 4 = 140. It holds a reference, so the pixel vector must outlive it, and
// coordinates are not checked against the size.
struct Pixels {
  std::uint32_t size;
  const std::vector<std::uint8_t>& rgba;
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return &rgba[(std::size_t{y} * size + x) * 4];
  }
  bool visible(std::uint32_t x, std::uint32_t y) const { return at(x, y)[3] != 0; }
};

// The mark in the accent colour, mirror-symmetric about both axes, inside the box that spans
// 3/16 to 13/16 of the image (rows and columns 3 to 12 at 16 px) and reaching its edges.
void expect_mark(const RgbaImage& image, std::uint32_t size, const std::string& name) {
  ASSERT_EQ(image.width, size) << name;
  ASSERT_EQ(image.height, size) << name;
  const Pixels px{size, image.pixels};
  bool opaque = false;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint8_t* p = px.at(x, y);
      // The colour must match exactly even where alpha is low, which holds for straight but not
      // for premultiplied RGBA. Fully transparent pixels may have any colour here.
      if (p[3] != 0) {
        ASSERT_TRUE(std::equal(p, p + 3, MARK_RGB)) << name << " colour at " << x << "," << y;
      }
      // At least one pixel must be fully opaque, otherwise a blank image would pass the colour and
      // symmetry checks.
      opaque = opaque || p[3] == 255;
      ASSERT_TRUE(std::equal(p, p + 4, px.at(size - 1 - x, y)))
          << name << " mirror at " << x << "," << y;
      ASSERT_TRUE(std::equal(p, p + 4, px.at(x, size - 1 - y)))
          << name << " flip at " << x << "," << y;
    }
  }
  EXPECT_TRUE(opaque) << name;

  // The first value rounds down and the second up. At 24 px the box starts at 4.5, giving 4 and 5:
  // rows 0 to 3 must be empty, row 5 must show the mark, and row 4, which the border cuts, is left
  // unchecked. At 16 px both are 3.
  const std::uint32_t outside = size * 3 / 16;      // rows/columns before the box
  const std::uint32_t edge = (size * 3 + 15) / 16;  // first row/column of the box
  for (std::uint32_t i = 0; i < size; ++i) {
    // Only the top and left margins are scanned; the symmetry checked above covers the bottom and
    // right ones.
    for (std::uint32_t j = 0; j < outside; ++j) {
      EXPECT_FALSE(px.visible(i, j) || px.visible(j, i)) << name << " margin at " << i << "," << j;
    }
  }
  bool edge_row = false;
  for (std::uint32_t x = 0; x < size; ++x) edge_row = edge_row || px.visible(x, edge);
  EXPECT_TRUE(edge_row) << name << ": the mark reaches row " << edge;
}

RgbaImage decoded(const std::vector<std::uint8_t>& png, const std::string& name) {
  auto image = decode_png(png);
  EXPECT_TRUE(image.ok()) << name << ": " << image.error().message;
  // After a decoding failure an empty image is returned, so the calling test can go on and report
  // its other images.
  return image.ok() ? std::move(image).value() : RgbaImage{};
}

TEST(IconFiles, IcoHoldsSevenPngImagesFrom16To256InOrder) {
  auto images = read_ico(read_icon_file("icon.ico"));
  ASSERT_TRUE(images.ok()) << images.error().message;
  std::vector<std::uint32_t> sizes;
  for (const IcoImage& image : *images) {
    const std::string name = "icon.ico " + std::to_string(image.size);
    sizes.push_back(image.size);
    expect_8bit_rgba_png(image.png, name);
    // Passing the size from the ICO entry also checks that it agrees with the real dimensions of
    // the PNG.
    expect_mark(decoded(image.png, name), image.size, name);
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(IconFiles, PngFilesShowTheMarkAtTheirSize) {
  // "@2x" means twice the pixels, so this file is 256 pixels wide despite its name.
  const std::pair<const char*, std::uint32_t> files[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : files) {
    const std::vector<std::uint8_t> png = read_icon_file(name);
    expect_8bit_rgba_png(png, name);
    expect_mark(decoded(png, name), size, name);
  }
}

TEST(IconFiles, IcnsHoldsPngImagesOfTheSizesTheirTypesName) {
  auto images = read_icns(read_icon_file("icon.icns"));
  ASSERT_TRUE(images.ok()) << images.error().message;
  const std::map<std::string, std::uint32_t> size_of_type = {
      {"icp4", 16},  {"icp5", 32},  {"icp6", 64},  {"ic07", 128},
      {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
  std::set<std::string> types;
  for (const IcnsImage& image : *images) {
    const std::string type(image.type.begin(), image.type.end());
    types.insert(type);
    // Must be fatal and come before at(), which throws for an unknown type.
    ASSERT_TRUE(size_of_type.contains(type)) << type;
    expect_mark(decoded(image.png, type), size_of_type.at(type), "icon.icns " + type);
  }
  // Each type found is known to be in the map, so equal counts mean that all of its types are
  // present.
  EXPECT_EQ(types.size(), size_of_type.size());
}

TEST(DefaultWindowIcon, IsTheFirstIcoImageAsStraightRgba) {
  auto images = read_ico(read_icon_file("icon.ico"));
  ASSERT_TRUE(images.ok() && !images->empty());
  const RgbaImage first = decoded(images->front().png, "first ICO image");

  const WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.rgba.size(), 1024u);
  // Equal bytes show that the icon keeps the decoder's channel order and alpha unchanged.
  EXPECT_EQ(icon.rgba, first.pixels);
  expect_mark(RgbaImage{icon.width, icon.height, icon.rgba}, 16, "default window icon");

  // Rows and columns 3 to 12 carry the mark, everything outside them is transparent.
  const Pixels px{16, icon.rgba};
  // One pass checks row i and column i together by swapping the coordinates. This is stricter than
  // expect_mark, which needs a visible pixel only in the first row of the box: here each row and
  // column from 3 to 12 must have one.
  for (std::uint32_t i = 0; i < 16; ++i) {
    bool row = false;
    bool column = false;
    for (std::uint32_t j = 0; j < 16; ++j) {
      row = row || px.visible(j, i);
      column = column || px.visible(i, j);
    }
    const bool inside = i >= 3 && i <= 12;
    EXPECT_EQ(row, inside) << "row " << i;
    EXPECT_EQ(column, inside) << "column " << i;
  }
}

}  // namespace
}  // namespace tarmel::icons
