// Fuzzes the URL parser. Every input either fails with one of the parser's own texts or
// gives a URL whose accessors add up to its href, whose href parses again to the same URL,
// and whose host setter, given its own host, changes nothing.
//
// Input: the bytes are read with FuzzedDataProvider. The last byte holds the flags (bit 0:
// parse against a base; bit 1: call the host setter with a value of its own); the front is
// the input text, then the base text, then the host value, each of the first two ended by
// a backslash and one other byte ("\\" stands for one backslash).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "support/url/parse_error.h"
#include "support/url/url.h"

namespace {

using tarmel::fuzz::check;
using tarmel::url::Url;

constexpr std::string_view TUPLE_ORIGIN_SCHEMES[] = {"ftp", "http", "https", "ws", "wss"};
constexpr std::string_view SPECIAL_SCHEMES[] = {"ftp", "file", "http", "https", "ws", "wss"};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void check_error_text(const tarmel::Error& error) {
  const auto& texts = tarmel::url::PARSE_ERROR_TEXTS;
  check(std::find(texts.begin(), texts.end(), error.message) != texts.end(),
        "a failure carries one of the parser's texts", error.message);
}

// A serialised URL is printable ASCII; a space appears only inside an opaque path.
void check_serialised_characters(const Url& url) {
  for (const char c : url.href()) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte <= 0x7E, "href holds printable ASCII only", url.href());
  }
  if (!url.has_opaque_path()) {
    check(url.href().find(' ') == std::string::npos, "only an opaque path keeps a space",
          url.href());
  }
}

// The href is the concatenation of what the accessors return.
void check_components(const Url& url) {
  const std::string& href = url.href();
  const std::string protocol = url.protocol();
  check(protocol == std::string(url.scheme()) + ":", "protocol is the scheme and \":\"", href);
  check(starts_with(href, protocol), "href starts with the protocol", href);
  check(url.is_special() == contains(SPECIAL_SCHEMES, url.scheme()),
        "special exactly for the special schemes", href);

  const std::string port = url.port();
  check(url.host() == url.hostname() + (port.empty() ? "" : ":" + port),
        "host is the hostname and the port", href);
  if (!port.empty()) {
    check(port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit) &&
              (port == "0" || port[0] != '0') && std::stoul(port) <= 65535,
          "port is a decimal u16 without leading zeros", href);
  }

  const std::string pathname = url.pathname();
  const bool has_authority = href.compare(protocol.size(), 2, "//") == 0;
  std::string expected = protocol;
  if (has_authority) {
    expected += "//";
    const std::string username = url.username();
    const std::string password = url.password();
    if (!username.empty() || !password.empty()) {
      expected += username;
      if (!password.empty()) expected += ":" + password;
      expected += "@";
    }
    expected += url.host();
  } else {
    check(url.host().empty() && url.username().empty() && url.password().empty(),
          "no authority, no host and no credentials", href);
    if (!url.has_opaque_path() && starts_with(pathname, "//")) expected += "/.";
  }
  if (url.has_opaque_path()) {
    check(!has_authority && !starts_with(pathname, "/"), "an opaque path has no authority", href);
  }
  if (url.is_special()) {
    check(has_authority && !url.has_opaque_path() && starts_with(pathname, "/"),
          "a special URL has an authority and a path starting with \"/\"", href);
    if (url.scheme() != "file") check(!url.hostname().empty(), "a special host is not empty");
  }
  expected += pathname;
  check(starts_with(href, expected), "href starts with protocol, authority and pathname",
        [&] { return href + " vs " + expected; });

  std::string_view rest = std::string_view(href).substr(expected.size());
  const std::string search = url.search();
  const std::string hash = url.hash();
  check(search.empty() || (search.size() > 1 && search[0] == '?'), "search is \"?\" and more",
        href);
  check(hash.empty() || (hash.size() > 1 && hash[0] == '#'), "hash is \"#\" and more", href);
  if (!search.empty()) {
    check(starts_with(rest, search), "search follows the pathname", href);
    rest.remove_prefix(search.size());
  } else if (starts_with(rest, "?")) {
    rest.remove_prefix(1);  // an empty query
  }
  check(rest == hash || (hash.empty() && rest == "#"), "hash ends the href", href);

  if (contains(TUPLE_ORIGIN_SCHEMES, url.scheme())) {
    check(url.origin() == protocol + "//" + url.host(), "origin is protocol and host", href);
  } else if (url.scheme() != "blob") {
    check(url.origin() == "null", "other schemes have an opaque origin", href);
  }
}

// Parsing the href again gives the same URL with the same components.
void check_reparses(const Url& url) {
  const auto again = tarmel::url::parse(url.href());
  check(again.ok(), "href parses again", [&] { return url.href() + ": " + again.error().message; });
  check(again->href() == url.href(), "href parses to itself",
        [&] { return url.href() + " -> " + again->href(); });
  check(again->pathname() == url.pathname() && again->search() == url.search() &&
            again->hash() == url.hash() && again->host() == url.host() &&
            again->username() == url.username() && again->password() == url.password() &&
            again->has_opaque_path() == url.has_opaque_path(),
        "the reparsed URL has the same components", url.href());
}

void check_url(const Url& url) {
  check_serialised_characters(url);
  check_components(url);
  check_reparses(url);
}

// The host setter, given the URL's own host, keeps the URL as it is.
void check_own_host_is_kept(const Url& url) {
  if (url.href().compare(url.protocol().size(), 2, "//") != 0) return;
  Url copy = url;
  const auto set = copy.set_host(url.host());
  check(set.ok(), "setting the own host succeeds",
        [&] { return url.href() + ": " + set.error().message; });
  check(copy.href() == url.href(), "setting the own host changes nothing",
        [&] { return url.href() + " -> " + copy.href(); });
}

// Any host value leaves a URL that is still well formed.
void check_set_host(const Url& url, std::string_view value) {
  Url copy = url;
  const auto set = copy.set_host(value);
  if (!set) check_error_text(set.error());
  if (url.has_opaque_path()) check(copy.href() == url.href(), "an opaque URL keeps its host");
  check_url(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto flags = provider.ConsumeIntegral<std::uint8_t>();
  const std::string input = provider.ConsumeRandomLengthString();
  const std::string base_text = provider.ConsumeRandomLengthString();
  const std::string host_value = provider.ConsumeRemainingBytesAsString();

  std::optional<tarmel::Result<Url>> base;
  if (flags & 1) {
    base.emplace(tarmel::url::parse(base_text));
    if (!base->ok()) {
      check_error_text(base->error());
      return 0;
    }
    check_url(**base);
  }
  const auto url = tarmel::url::parse(input, base ? &**base : nullptr);
  if (!url) {
    check_error_text(url.error());
    return 0;
  }
  check_url(*url);
  check_own_host_is_kept(*url);
  if (base) {
    const auto against_base = tarmel::url::parse(url->href(), &**base);
    check(against_base.ok() && against_base->href() == url->href(),
          "an absolute href ignores the base", url->href());
  }
  if (flags & 2) check_set_host(*url, host_value);
  return 0;
}
