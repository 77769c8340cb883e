// The tables the asset packer generates from the front-end folder at build time.
#pragma once

#include <span>
#include <string_view>

#include "context/asset_store.h"

namespace tarmel {

// Sorted by key.
std::span<const Asset> packed_assets();
std::span<const std::string_view> packed_global_policy_hashes();
std::span<const PagePolicyHashes> packed_page_policy_hashes();

}  // namespace tarmel
