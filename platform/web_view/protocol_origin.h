// Recognising the addresses of the shell's own protocols by exact origin.
//
// An address belongs to one of the shell's protocols only when, once parsed, its scheme, host
// and port (none, or the scheme's default) are those of the protocol's base URL on this
// platform (platform/protocol_urls.h) and it carries no user name or password. Every other
// form - another port, user info, a longer or shorter host - is a remote address: on Windows
// the engine resolves every "*.localhost" name to this machine, where any local program can
// serve it, so such an address is neither the shell's content nor served by the shell.
#pragma once

#include <optional>
#include <string_view>

#include "support/url/url.h"

namespace tarmel::platform {

// Whether `address` is an address of `protocol` (IPC_PROTOCOL, ASSET_PROTOCOL).
bool is_protocol_address(const url::Url& address, std::string_view protocol);

// The shell's own protocol (IPC_PROTOCOL or ASSET_PROTOCOL) whose address `address` is;
// nothing for an address that does not parse and for every other address.
std::optional<std::string_view> own_protocol_of(std::string_view address);

}  // namespace tarmel::platform
