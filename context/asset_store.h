// The built-in assets: files of the front-end folder, Brotli-compressed at build time and
// decompressed on every request. The store is constant and needs no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarmel {

// One asset: its key ("/" + path relative to the front-end folder) and its Brotli stream.
struct Asset {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// Content-security-policy hashes of one page's inline scripts and styles.
struct PagePolicyHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

class AssetStore {
 public:
  // `assets` and `page_hashes` must be sorted by key; lookups search them by halves.
  explicit AssetStore(std::span<const Asset> assets,
                      std::span<const std::string_view> global_hashes = {},
                      std::span<const PagePolicyHashes> page_hashes = {});

  // The decompressed bytes of the asset `key` in a fresh buffer; nothing when the key is
  // absent or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every asset with its compressed bytes, in key order.
  std::span<const Asset> iterate() const { return assets_; }

  // The global hashes followed by those of the page `key`.
  std::vector<std::string_view> policy_hashes(std::string_view key) const;

 private:
  std::span<const Asset> assets_;
  std::span<const std::string_view> global_hashes_;
  std::span<const PagePolicyHashes> page_hashes_;
};

// The store over the assets packed into this build.
AssetStore built_in_asset_store();

}  // namespace tarmel
