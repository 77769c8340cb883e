// How this platform forms the URLs of the shell's custom protocols.
// - Linux (WebKitGTK): each protocol is a URI scheme of its own on the host "localhost":
//   "ipc://localhost/<command>", "tarmel://localhost/<asset path>".
// - Windows (the Chromium-based web view): each protocol is a host label under the loopback
//   domain, served on plain http by the web view's resource-request filter:
//   "http://ipc.localhost/<command>", "http://tarmel.localhost/<asset path>".
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform {

// The page bridge's protocol.
inline constexpr std::string_view IPC_PROTOCOL = "ipc";
// The shell's own asset protocol, which serves the built-in splash page.
inline constexpr std::string_view ASSET_PROTOCOL = "tarmel";

// A protocol's base URL is PROTOCOL_URL_PREFIX + <protocol> + PROTOCOL_URL_SUFFIX.
#ifdef _WIN32
inline constexpr std::string_view PROTOCOL_URL_PREFIX = "http://";
inline constexpr std::string_view PROTOCOL_URL_SUFFIX = ".localhost/";
#else
inline constexpr std::string_view PROTOCOL_URL_PREFIX = "";
inline constexpr std::string_view PROTOCOL_URL_SUFFIX = "://localhost/";
#endif

// "ipc://localhost/" on Linux, "http://ipc.localhost/" on Windows.
inline std::string protocol_base_url(std::string_view protocol) {
  std::string url(PROTOCOL_URL_PREFIX);
  url += protocol;
  url += PROTOCOL_URL_SUFFIX;
  return url;
}

}  // namespace tarmel::platform
