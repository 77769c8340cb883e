// Classifying a caller as content that the shell serves itself (local) or as a remote page.
#pragma once

#include <string_view>
#include <vector>

#include "context/permissions/permission_authority.h"
#include "support/url/url.h"

namespace tarmel::bridge {

class LocalContent {
 public:
  // `asset_protocol` is the shell's own asset protocol, whose base URL is also the application's
  // own URL; `protocols` are all custom protocols registered on every web view.
  LocalContent(std::string_view asset_protocol, const std::vector<std::string_view>& protocols);

  // Local when (a) the URL's scheme and host are those of the asset protocol URL, (b) it lies
  // under the application's own URL, or (c) its scheme and host are those of one of the
  // registered protocols' URLs (platform/protocol_urls.h gives their form on each platform).
  bool contains(const url::Url& caller) const;

  CallerOrigin classify(const url::Url& caller) const {
    return contains(caller) ? CallerOrigin::local() : CallerOrigin::remote(caller);
  }

 private:
  struct SchemeAndHost {
    std::string scheme;
    std::string host;
  };
  std::vector<SchemeAndHost> protocol_urls_;  // the asset protocol's first
  std::string app_url_;
};

}  // namespace tarmel::bridge
