/*
 * Binds an AssetStore to the packed tables, without copying or decompressing assets.
 */
#include "context/asset_store.h"
#include "context/packed_assets.h"

namespace tarmel {

AssetStore built_in_asset_store() {
  return AssetStore(packed_assets(), packed_global_policy_hashes(), packed_page_policy_hashes());
}

}  // namespace tarmel
