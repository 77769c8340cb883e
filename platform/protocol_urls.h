// How this platform forms the URLs of the shell's custom protocols. On Linux each protocol
// is a URI scheme of its own on the host "localhost": "ipc://localhost/<command>" and
// "tarmel://localhost/<asset path>".
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform {

// The page bridge's protocol.
inline constexpr std::string_view IPC_PROTOCOL = "ipc";
// The shell's own asset protocol, which serves the built-in splash page.
inline constexpr std::string_view ASSET_PROTOCOL = "tarmel";
// Host of every custom-protocol URL on this platform.
inline constexpr std::string_view PROTOCOL_HOST = "localhost";

// "<protocol>://localhost/"
inline std::string protocol_base_url(std::string_view protocol) {
  std::string url(protocol);
  url += "://";
  url += PROTOCOL_HOST;
  url += "/";
  return url;
}

}  // namespace tarmel::platform
