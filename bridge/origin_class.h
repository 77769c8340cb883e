// Classifying a caller as content that the shell serves itself (local) or as a remote page.
#pragma once

#include <string>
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

  // Local when (a) the URL is an address of the asset protocol, (b) it lies under the
  // application's own URL, or (c) it is an address of one of the registered protocols. An
  // address of a protocol is recognised by exact origin (platform/web_view/protocol_origin.h): a
  // look-alike with another port or with user info is remote.
  bool contains(const url::Url& caller) const;

  CallerOrigin classify(const url::Url& caller) const {
    return contains(caller) ? CallerOrigin::local() : CallerOrigin::remote(caller);
  }

 private:
  std::vector<std::string_view> protocols_;  // the asset protocol first
  std::string app_url_;
};

}  // namespace tarmel::bridge
