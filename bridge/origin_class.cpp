/*
 * Tests a caller's URL against each stored protocol, then against the application's base URL,
 * which is computed once at construction.
 */
#include "bridge/origin_class.h"

#include "platform/protocol_urls.h"
#include "platform/web_view/protocol_origin.h"

namespace tarmel::bridge {

LocalContent::LocalContent(std::string_view asset_protocol,
                           const std::vector<std::string_view>& protocols)
    : app_url_(platform::protocol_base_url(asset_protocol)) {
  // The views are kept without copying their characters, so the protocol names must outlive this
  // object.
  protocols_.push_back(asset_protocol);
  protocols_.insert(protocols_.end(), protocols.begin(), protocols.end());
}

bool LocalContent::contains(const url::Url& caller) const {
  for (std::string_view protocol : protocols_)
    if (platform::is_protocol_address(caller, protocol)) return true;
  return caller.href().starts_with(app_url_);
}

}  // namespace tarmel::bridge
