// An asset store over files given in the test, compressed with Brotli like the packer does.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/asset_store.h"

namespace tarmel::testing {

inline std::vector<std::uint8_t> brotli_compress(std::string_view data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, data.size(),
                        reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data());
  out.resize(size);
  return out;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class FixtureAssets {
 public:
  // Each pair is a key and the asset's uncompressed content.
  FixtureAssets(std::initializer_list<std::pair<std::string, std::string>> entries) {
    std::vector<std::pair<std::string, std::string>> files(entries);
    std::sort(files.begin(), files.end());
    for (auto& [key, content] : files) {
      keys_.push_back(key);
      streams_.push_back(brotli_compress(content));
    }
    build_table();
  }

  // Replaces the stored stream of `key` with `stream` as it is.
  void store_raw(std::string_view key, std::vector<std::uint8_t> stream) {
    const auto at = std::find(keys_.begin(), keys_.end(), key) - keys_.begin();
    streams_[at] = std::move(stream);
    build_table();
  }

  const std::vector<std::uint8_t>& stream(std::string_view key) const {
    return streams_[std::find(keys_.begin(), keys_.end(), key) - keys_.begin()];
  }

  AssetStore store() const { return AssetStore(table_); }

 private:
  void build_table() {
    table_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) table_.push_back({keys_[i], streams_[i]});
  }

  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<Asset> table_;
};

}  // namespace tarmel::testing
