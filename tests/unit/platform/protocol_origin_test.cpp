#include "platform/web_view/protocol_origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/protocol_urls.h"

namespace tarmel::platform {
namespace {

struct Case {
  const char* address;
  std::optional<std::string_view> protocol;  // nothing: a remote address
};

// This platform's forms of the shell's addresses, and the look-alikes that must stay remote.
#ifdef _WIN32
const Case CASES[] = {
    {"http://ipc.localhost/open_impersonation_window", IPC_PROTOCOL},
    {"http://tarmel.localhost/", ASSET_PROTOCOL},
    {"http://tarmel.localhost/index.html?x=1#y", ASSET_PROTOCOL},
    {"HTTP://IPC.LocalHost/app", IPC_PROTOCOL},     // scheme and host are case-insensitive
    {"http://ipc.localhost:80/app", IPC_PROTOCOL},  // the default port is no port
    {"http://ipc.localhost", IPC_PROTOCOL},
    {"http://tarmel.localhost:3000/", std::nullopt},
    {"http://ipc.localhost:8080/app", std::nullopt},
    {"http://user@ipc.localhost/app", std::nullopt},
    {"http://user:secret@tarmel.localhost/", std::nullopt},
    {"http://:secret@tarmel.localhost/", std::nullopt},
    {"https://ipc.localhost/app", std::nullopt},
    {"http://ipc.localhost.example/app", std::nullopt},
    {"http://xipc.localhost/app", std::nullopt},
    {"http://localhost/app", std::nullopt},
    {"http://ipc.localhost.:80/app", std::nullopt},
    {"ipc://localhost/app", std::nullopt},  // the Linux form
    {"https://erp.tarmel.de/erp/login", std::nullopt},
    {"not an address", std::nullopt},
    {"", std::nullopt},
};
#else
const Case CASES[] = {
    {"ipc://localhost/open_impersonation_window", IPC_PROTOCOL},
    {"tarmel://localhost/", ASSET_PROTOCOL},
    {"tarmel://localhost/index.html?x=1#y", ASSET_PROTOCOL},
    {"IPC://localhost/app", IPC_PROTOCOL},  // the scheme is case-insensitive
    {"ipc://localhost", IPC_PROTOCOL},
    {"tarmel://localhost:3000/", std::nullopt},
    {"ipc://localhost:80/app", std::nullopt},  // a custom scheme has no default port
    {"ipc://user@localhost/app", std::nullopt},
    {"tarmel://user:secret@localhost/", std::nullopt},
    {"ipc://localhost.example/app", std::nullopt},
    {"ipc://ipc.localhost/app", std::nullopt},
    {"ipc:app", std::nullopt},
    {"http://ipc.localhost/app", std::nullopt},  // the Windows form
    {"https://erp.tarmel.de/erp/login", std::nullopt},
    {"not an address", std::nullopt},
    {"", std::nullopt},
};
#endif

TEST(ProtocolOrigin, RecognisesTheShellsAddressesByExactOrigin) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(own_protocol_of(c.address), c.protocol);
    auto parsed = url::parse(c.address);
    if (!parsed) continue;
    // The two forms of the question agree.
    for (std::string_view protocol : {IPC_PROTOCOL, ASSET_PROTOCOL})
      EXPECT_EQ(is_protocol_address(*parsed, protocol), c.protocol == protocol) << protocol;
  }
}

TEST(ProtocolOrigin, EveryBaseUrlIsItsProtocolsOwn) {
  for (std::string_view protocol : {IPC_PROTOCOL, ASSET_PROTOCOL})
    EXPECT_EQ(own_protocol_of(protocol_base_url(protocol)), protocol);
}

}  // namespace
}  // namespace tarmel::platform
