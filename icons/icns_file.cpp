/*
 * Serialises PNG streams into an Apple icon file and parses them back. The file is one outer
 * block, the magic and the total length, around a run of image blocks with the same eight-byte
 * header. Writer and reader both count a block's header in its length.
 */
#include "icons/icns_file.h"

#include <algorithm>

namespace tarmel::icons {
namespace {

constexpr std::array<char, 4> MAGIC = {'i', 'c', 'n', 's'};
constexpr std::size_t BLOCK_HEADER_SIZE = 8;  // type and big-endian length

void put_block_header(std::vector<std::uint8_t>& out, std::array<char, 4> type,
                      std::uint32_t length) {
  out.insert(out.end(), type.begin(), type.end());
  // Shifts of 24, 16, 8 and 0 put the high byte first: 300 becomes 00 00 01 2c.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  }
}

std::uint32_t get_be32(std::span<const std::uint8_t> in, std::size_t at) {
  return (std::uint32_t{in[at]} << 24) | (std::uint32_t{in[at + 1]} << 16) |
         (std::uint32_t{in[at + 2]} << 8) | in[at + 3];
}

std::array<char, 4> get_type(std::span<const std::uint8_t> in, std::size_t at) {
  return {static_cast<char>(in[at]), static_cast<char>(in[at + 1]), static_cast<char>(in[at + 2]),
          static_cast<char>(in[at + 3])};
}

}  // namespace

std::vector<std::uint8_t> write_icns(std::span<const IcnsImage> images) {
  // The outer length goes out before any image, so it is summed first: a single 100-byte PNG makes
  // a block of 108 and a file of 116.
  std::size_t total = BLOCK_HEADER_SIZE;
  for (const IcnsImage& image : images) total += BLOCK_HEADER_SIZE + image.png.size();

  std::vector<std::uint8_t> out;
  out.reserve(total);
  put_block_header(out, MAGIC, static_cast<std::uint32_t>(total));
  for (const IcnsImage& image : images) {
    put_block_header(out, image.type,
                     static_cast<std::uint32_t>(BLOCK_HEADER_SIZE + image.png.size()));
    out.insert(out.end(), image.png.begin(), image.png.end());
  }
  return out;
}

Result<std::vector<IcnsImage>> read_icns(std::span<const std::uint8_t> file) {
  // The size test comes first so that the two reads after it stay inside the buffer.
  if (file.size() < BLOCK_HEADER_SIZE || get_type(file, 0) != MAGIC ||
      get_be32(file, 4) != file.size()) {
    return Error{"not an icns file"};
  }
  std::vector<IcnsImage> images;
  std::size_t at = BLOCK_HEADER_SIZE;
  while (at < file.size()) {
    if (file.size() - at < BLOCK_HEADER_SIZE) return Error{"icns block is truncated"};
    const std::uint32_t length = get_be32(file, at + 4);
    // A length of 0 would leave `at` where it is and loop forever, and 1 to 7 would end the PNG
    // range before its start. Comparing with the bytes left avoids adding an unchecked length to
    // `at`.
    if (length < BLOCK_HEADER_SIZE || length > file.size() - at) {
      return Error{"icns block lies outside the file"};
    }
    images.push_back(
        {get_type(file, at), {file.begin() + at + BLOCK_HEADER_SIZE, file.begin() + at + length}});
    at += length;
  }
  return images;
}

}  // namespace tarmel::icons
