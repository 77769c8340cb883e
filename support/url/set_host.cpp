// The host setter: parses the new host like the parser's host state, then rebuilds the URL.
#include <string>

#include "support/url/host.h"
#include "support/url/parse_error.h"
#include "support/url/scheme.h"
#include "support/url/url.h"

namespace tarmel::url {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the port after the host. Without digits the port stays as it is; digits end at the
// first other character.
Result<std::optional<std::uint16_t>> read_port(std::string_view text,
                                               std::optional<std::uint16_t> current,
                                               SchemeKind kind) {
  std::size_t end = 0;
  unsigned value = 0;
  for (; end < text.size() && is_digit(text[end]); ++end) {
    value = value * 10 + unsigned(text[end] - '0');
    if (value > 65535) return make_error(ParseError::InvalidPort);
  }
  if (end == 0) return current;
  if (int(value) == default_port(kind)) return std::optional<std::uint16_t>();
  return std::optional<std::uint16_t>(std::uint16_t(value));
}

}  // namespace

Result<void> Url::set_host(std::string_view value) {
  if (opaque_path_) return make_error(ParseError::SetHostOnCannotBeABaseUrl);
  std::string cleaned;
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  const auto kind = SchemeKind(scheme_kind_);
  const bool special = is_special();
  const bool file = kind == SchemeKind::File;

  bool inside_brackets = false;
  std::size_t end = 0;
  for (; end < cleaned.size(); ++end) {
    const char c = cleaned[end];
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == ':' && !inside_brackets && !file) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view input = std::string_view(cleaned).substr(0, end);
  const bool port_follows = end < cleaned.size() && cleaned[end] == ':';

  std::string host;
  if (input.empty()) {
    if (port_follows || (special && !file)) return make_error(ParseError::EmptyHost);
    // An empty host would leave credentials or a port without a host to belong to.
    if (!file && (username_end_ != host_start_ || port_)) return success();
  } else {
    if (auto parsed = append_host(host, input, special); !parsed) return parsed.error();
    if (file && host == "localhost") host.clear();
  }

  std::optional<std::uint16_t> port = port_;
  Result<void> status = success();
  if (port_follows) {
    auto read = read_port(std::string_view(cleaned).substr(end + 1), port_, kind);
    if (read) {
      port = *read;
    } else {
      status = read.error();
    }
  }

  std::string href(scheme());
  href.append("://");
  if (has_authority_) href.append(slice(scheme_end_ + 3, host_start_));
  href.append(host);
  if (port) href.append(":").append(std::to_string(*port));
  href.append(std::string_view(href_).substr(pathname_start_));
  auto rebuilt = parse(href);
  if (!rebuilt) return rebuilt.error();
  *this = std::move(*rebuilt);
  return status;
}

}  // namespace tarmel::url
