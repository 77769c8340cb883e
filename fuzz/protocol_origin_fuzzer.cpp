// Fuzzes the recognition of the shell's own protocol addresses by exact origin, and the reading
// of a protocol request's headers and body.
//
// Addresses are this platform's base URL of a protocol with text of the input put in one place:
// after it (a path, query or fragment: always that protocol's), as user info, as a port, in
// place of the host, or an address of the input's own. An address is recognised as at most one
// protocol, the same by both forms of the question; an address with user info, another host
// or another port is never the shell's; what is recognised is so again once serialised.
//
// Headers: the first header whose name matches without regard to ASCII case is found, and none
// whose name differs in any other way. Body: the chunks add up exactly, in order. (The bound of
// MAX_PROTOCOL_BODY_BYTES is its unit test's: a body near it costs a fuzzer input 64 MiB.)
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/protocol_urls.h"
#include "platform/web_view/protocol_origin.h"
#include "platform/web_view/protocol_request.h"
#include "platform/web_view_hooks.h"
#include "support/url/url.h"

namespace {

using tarmel::fuzz::check;
using tarmel::fuzz::printable;
namespace platform = tarmel::platform;

constexpr std::string_view PROTOCOLS[] = {platform::IPC_PROTOCOL, platform::ASSET_PROTOCOL};

enum class Placement { After, UserInfo, Port, Host, Own, Count };

// The base URL's scheme with its "://" and its host, split where user info and a port go.
struct BaseParts {
  std::string scheme_and_slashes;  // "ipc://"
  std::string host;                // "localhost"
  std::string rest;                // "/"
};

BaseParts parts_of(std::string_view protocol) {
  const std::string base = platform::protocol_base_url(protocol);
  const std::size_t host_start = base.find("://") + 3;
  const std::size_t host_end = base.find('/', host_start);
  return {base.substr(0, host_start), base.substr(host_start, host_end - host_start),
          base.substr(host_end)};
}

void check_address(FuzzedDataProvider& in) {
  const std::string_view protocol = in.PickValueInArray(PROTOCOLS);
  const auto placement =
      static_cast<Placement>(in.ConsumeIntegralInRange(0, static_cast<int>(Placement::Count) - 1));
  const std::string text = in.ConsumeRandomLengthString(96);
  const BaseParts base = parts_of(protocol);
  std::string address;
  switch (placement) {
    case Placement::After:
      address = platform::protocol_base_url(protocol) + text;
      break;
    case Placement::UserInfo:
      address = base.scheme_and_slashes + text + "@" + base.host + base.rest;
      break;
    case Placement::Port:
      address = base.scheme_and_slashes + base.host + ":" + text + base.rest;
      break;
    case Placement::Host:
      address = base.scheme_and_slashes + text + base.rest;
      break;
    default:
      address = text;
  }
  const auto own = platform::own_protocol_of(address);
  const auto parsed = tarmel::url::parse(address);
  const auto shown = [&] {
    return printable(address) + " -> " + (own ? std::string(*own) : "remote") +
           (parsed ? " (" + printable(parsed->href()) + ")" : " (no URL)");
  };
  check(!own || parsed.ok(), "only an address that parses is the shell's", shown);
  if (parsed) {
    int matches = 0;
    for (const std::string_view each : PROTOCOLS) {
      const bool is = platform::is_protocol_address(*parsed, each);
      matches += is;
      check(is == (own == each), "both forms of the question agree", shown);
    }
    check(matches <= 1, "an address is of one protocol at most", shown);
  }
  if (placement == Placement::After) {
    check(own == protocol, "the base URL and anything after it is the protocol's", shown);
  }
  if (own) {
    check(parsed->username().empty() && parsed->password().empty(),
          "an address with user info is never the shell's", shown);
    check(platform::own_protocol_of(parsed->href()) == own, "the serialised address is the same",
          shown);
    const auto from_base = tarmel::url::parse(platform::protocol_base_url(*own));
    check(parsed->host() == from_base->host() && parsed->origin() == from_base->origin(),
          "the shell's address has the base URL's host, port and origin", shown);
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void check_headers(FuzzedDataProvider& in) {
  static const std::vector<std::string> names = {
      "Origin",
      "origin",
      "ORIGIN",
      "Origin ",
      "Orig\xC3\xAFn",
      "Content-Type",
      "X-Tarmel-Invoke-Key",
      "",
  };
  platform::Headers headers;
  const auto count = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    std::string name = in.ConsumeBool()
                           ? names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]
                           : in.ConsumeRandomLengthString(24);
    headers.emplace_back(std::move(name), in.ConsumeRandomLengthString(24));
  }
  const std::string wanted =
      in.ConsumeBool() ? names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]
                       : in.ConsumeRandomLengthString(24);
  const std::string* found = platform::find_header(headers, wanted);
  const std::string* first = nullptr;
  for (const auto& [name, value] : headers) {
    if (same_name(name, wanted)) {
      first = &value;
      break;
    }
  }
  check(found == first, "the first header of the name is found, without regard to ASCII case",
        [&] { return printable(wanted) + (found ? " found " + printable(*found) : " not found"); });
}

void check_body(FuzzedDataProvider& in) {
  platform::ProtocolRequest request;
  std::size_t expected = 0;
  bool over = false;
  const auto chunks = in.ConsumeIntegralInRange(0, 16);
  for (int i = 0; i < chunks; ++i) {
    const std::vector<std::uint8_t> chunk =
        in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 256));
    const std::size_t before = request.body.size();
    const bool taken = platform::append_body_chunk(request, chunk.data(), chunk.size());
    over = over || expected + chunk.size() > platform::MAX_PROTOCOL_BODY_BYTES;
    const auto shown = [&] {
      return std::to_string(before) + " + " + std::to_string(chunk.size()) + " -> " +
             std::to_string(request.body.size()) + (request.body_too_large ? " too large" : "");
    };
    check(taken == !over && request.body_too_large == over,
          "a chunk is taken until the body would pass the bound", shown);
    if (over) {
      check(request.body.empty(), "a body past the bound is dropped", shown);
      continue;
    }
    expected += chunk.size();
    check(request.body.size() == expected &&
              std::equal(chunk.begin(), chunk.end(), request.body.end() - chunk.size()),
          "the body is the chunks in order", shown);
  }
  check(request.body.size() <= platform::MAX_PROTOCOL_BODY_BYTES,
        "the body stays within the bound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      check_address(in);
      break;
    case 1:
      check_headers(in);
      break;
    default:
      check_body(in);
  }
  return 0;
}
