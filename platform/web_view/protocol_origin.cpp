#include "platform/web_view/protocol_origin.h"

#include "platform/protocol_urls.h"

namespace tarmel::platform {

bool is_protocol_address(const url::Url& address, std::string_view protocol) {
  auto own = url::parse(protocol_base_url(protocol));
  if (!own) return false;
  // hostname() and port() are in their parsed forms: lower case, the default port left out.
  return address.scheme() == own->scheme() && address.hostname() == own->hostname() &&
         address.port() == own->port() && address.username().empty() && address.password().empty();
}

std::optional<std::string_view> own_protocol_of(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  for (std::string_view protocol : {IPC_PROTOCOL, ASSET_PROTOCOL})
    if (is_protocol_address(*parsed, protocol)) return protocol;
  return std::nullopt;
}

}  // namespace tarmel::platform
