/*
 * Converts between RGBA pixels and PNG streams in memory through libpng's simplified API. Both
 * directions start from a zeroed `png_image` with its version set, which libpng checks, and put
 * libpng's message into the returned error.
 */
#include "icons/png_codec.h"

#include <png.h>

#include <string>

namespace tarmel::icons {

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  // libpng reads as many rows as width and height promise, so a short buffer would be overrun. The
  // product is widened first: 65536 * 65536 would wrap to 0 in 32 bits.
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return Error{"pixel buffer does not match the image size"};
  }
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  info.width = image.width;
  info.height = image.height;
  info.format = PNG_FORMAT_RGBA;

  png_alloc_size_t size = 0;
  // This pass has no output buffer and only finds the size for the vector that the second pass
  // fills.
  if (!png_image_write_get_memory_size(info, size, 0, image.pixels.data(), 0, nullptr)) {
    return Error{std::string("cannot encode PNG: ") + info.message};
  }
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&info, png.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    return Error{std::string("cannot encode PNG: ") + info.message};
  }
  png.resize(size);
  return png;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, png.data(), png.size())) {
    return Error{std::string("cannot read PNG: ") + info.message};
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  info.format = PNG_FORMAT_RGBA;
  RgbaImage image{info.width, info.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(info))};
  if (!png_image_finish_read(&info, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&info);
    return Error{std::string("cannot decode PNG: ") + info.message};
  }
  return image;
}

}  // namespace tarmel::icons
