#include "bridge/origin_class.h"

#include "platform/protocol_urls.h"

namespace tarmel::bridge {

namespace {

// The form of a protocol URL on this platform, read back through the URL parser so that it
// compares with parsed caller URLs component by component.
std::pair<std::string, std::string> scheme_and_host(std::string_view protocol) {
  auto url = url::parse(platform::protocol_base_url(protocol));
  if (!url) return {};
  return {std::string(url->scheme()), url->host()};
}

}  // namespace

LocalContent::LocalContent(std::string_view asset_protocol,
                           const std::vector<std::string_view>& protocols)
    : app_url_(platform::protocol_base_url(asset_protocol)) {
  auto [scheme, host] = scheme_and_host(asset_protocol);
  protocol_urls_.push_back({std::move(scheme), std::move(host)});
  for (auto protocol : protocols) {
    auto [s, h] = scheme_and_host(protocol);
    protocol_urls_.push_back({std::move(s), std::move(h)});
  }
}

bool LocalContent::contains(const url::Url& caller) const {
  const std::string_view scheme = caller.scheme();
  const std::string host = caller.host();
  for (const auto& own : protocol_urls_)
    if (!own.scheme.empty() && own.scheme == scheme && own.host == host) return true;
  return caller.href().starts_with(app_url_);
}

}  // namespace tarmel::bridge
