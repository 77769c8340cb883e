// Lays out the images of the icon file as an icon theme, so that the desktop finds the
// program's icon by name at every size the icon file has:
//   <theme folder>/<n>x<n>/apps/<icon name>.png
// The PNG streams are copied unchanged; each must decode to a square image of the size that
// the icon file's directory gives it, since the theme's folder names promise that size.
//
// Usage: hicolor_icons <icon.ico> <theme folder> <icon name>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "icons/ico_file.h"
#include "icons/png_codec.h"

namespace fs = std::filesystem;

namespace {

bool fail(const std::string& message) {
  std::cerr << "hicolor_icons: " << message << "\n";
  return false;
}

bool write_theme_image(const fs::path& theme, const std::string& name,
                       const tarmel::icons::IcoImage& image) {
  auto decoded = tarmel::icons::decode_png(image.png);
  if (!decoded) return fail(decoded.error().message);
  if (decoded->width != image.size || decoded->height != image.size) {
    return fail("an image listed as " + std::to_string(image.size) + " px is " +
                std::to_string(decoded->width) + " x " + std::to_string(decoded->height));
  }
  const std::string size = std::to_string(image.size);
  const fs::path folder = theme / (size + "x" + size) / "apps";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("cannot create " + folder.string() + ": " + error.message());
  const fs::path path = folder / (name + ".png");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.png.data()),
            static_cast<std::streamsize>(image.png.size()));
  if (!out) return fail("cannot write " + path.string());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: hicolor_icons <icon.ico> <theme folder> <icon name>\n";
    return 2;
  }
  auto images = tarmel::icons::read_ico_file(argv[1]);
  if (!images) {
    fail(images.error().message);
    return 1;
  }
  for (const tarmel::icons::IcoImage& image : *images) {
    if (!write_theme_image(argv[2], argv[3], image)) return 1;
  }
  return 0;
}
