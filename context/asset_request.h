// Resolves a request on the shell's own asset protocol to a built-in asset. Platform-neutral:
// the window shell hands in the request's URL path and serves what comes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_store.h"
#include "support/result.h"

namespace tarmel {

struct AssetResponse {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// `url_path` is the path of the request URL; a query or fragment after it is ignored.
// Tries the path as a key, then with ".html", then with "/index.html", then "index.html".
// Fails with "asset not found: {candidate}" when none of them is in the store.
Result<AssetResponse> resolve_asset_request(const AssetStore& store, std::string_view url_path);

}  // namespace tarmel
