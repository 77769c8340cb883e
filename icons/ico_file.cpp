/*
 * Packs PNG streams into a Windows icon file and unpacks them without decoding any pixels. A
 * header with the image count is followed by one directory entry per image, then by the PNG data.
 * Each entry holds the byte length and file offset of its image, which the reader follows, so it
 * does not depend on the order of the data. Numbers are stored low byte first.
 */
#include "icons/ico_file.h"

#include <fstream>
#include <iterator>

namespace tarmel::icons {
namespace {

constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;
constexpr std::uint16_t TYPE_ICON = 1;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

std::uint32_t get16(std::span<const std::uint8_t> in, std::size_t at) {
  return in[at] | (std::uint32_t{in[at + 1]} << 8);
}

std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
  // The second pair of bytes is the high half: 2c 01 00 00 reads as 0x012c, or 300.
  return get16(in, at) | (get16(in, at + 2) << 16);
}

// The directory stores 256 as 0 in its one-byte size fields.
std::uint8_t size_byte(std::uint32_t size) { return size >= 256 ? 0 : size; }

}  // namespace

std::vector<std::uint8_t> write_ico(std::span<const IcoImage> images) {
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, TYPE_ICON);
  put16(out, static_cast<std::uint32_t>(images.size()));
  // Image data start behind the whole directory: for two images of 100 and 200 bytes the offsets
  // are 6 + 2 * 16 = 38 and 138.
  std::size_t offset = HEADER_SIZE + ENTRY_SIZE * images.size();
  for (const IcoImage& image : images) {
    out.push_back(size_byte(image.size));
    out.push_back(size_byte(image.size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // colour planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(image.png.size()));
    put32(out, static_cast<std::uint32_t>(offset));
    offset += image.png.size();
  }
  // The data must follow in the order of the entries, because each offset was summed from the
  // lengths before it.
  for (const IcoImage& image : images) {
    out.insert(out.end(), image.png.begin(), image.png.end());
  }
  return out;
}

Result<std::vector<IcoImage>> read_ico(std::span<const std::uint8_t> file) {
  if (file.size() < HEADER_SIZE || get16(file, 0) != 0 || get16(file, 2) != TYPE_ICON) {
    return Error{"not an icon file"};
  }
  const std::size_t count = get16(file, 4);
  if (file.size() < HEADER_SIZE + ENTRY_SIZE * count) {
    return Error{"icon directory is truncated"};
  }
  std::vector<IcoImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = HEADER_SIZE + ENTRY_SIZE * i;
    // Undoes `size_byte`: a stored 0 means 256, any other byte is the size itself.
    const std::uint32_t size = file[entry] == 0 ? 256 : file[entry];
    const std::size_t length = get32(file, entry + 8);
    const std::size_t offset = get32(file, entry + 12);
    // Checking the offset first keeps the subtraction from wrapping around; an image may end
    // exactly at the end of the file.
    if (offset > file.size() || length > file.size() - offset) {
      return Error{"icon image lies outside the file"};
    }
    images.push_back({size, {file.begin() + offset, file.begin() + offset + length}});
  }
  return images;
}

Result<std::vector<IcoImage>> read_ico_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{path + ": cannot be read"};
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  auto images = read_ico(file);
  if (!images) return Error{path + ": " + images.error().message};
  // A directory with a count of 0 is valid for `read_ico` and gives an empty list; here it becomes
  // an error, so a successful result holds at least one image.
  if (images->empty()) return Error{path + ": no image"};
  return images;
}

}  // namespace tarmel::icons
