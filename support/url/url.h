// A URL parser that follows the WHATWG URL Standard, so that the shell reads an address
// exactly as the web view does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel::url {

class Url;

// Parses `input` against an optional base URL (the Standard's basic URL parser).
// On failure the error text is one of the parser's messages, e.g. "relative URL without a base".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// A parsed URL. Accessors return the values of the URL API of the same names.
class Url {
 public:
  const std::string& href() const { return href_; }
  std::string origin() const;       // "null" for opaque origins
  std::string protocol() const;     // scheme followed by ":"
  std::string_view scheme() const;  // scheme without ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;  // hostname, then ":" and the port if there is one
  std::string hostname() const;
  std::string port() const;  // "" when absent or the scheme's default
  std::string pathname() const;
  std::string search() const;  // "" or "?" followed by the query
  std::string hash() const;    // "" or "#" followed by the fragment
  bool has_opaque_path() const;
  bool is_special() const;

  // Sets the host, and the port when `value` carries one after ":" (the URL API's host
  // setter). A URL with an opaque path has no host to set. As in the API, a host that parses
  // is kept even when the port after it does not; the port's error is returned then.
  Result<void> set_host(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlBuilder;
  std::string_view path_view() const;  // the path as serialised, without "/." before it
  std::string_view slice(std::uint32_t begin, std::uint32_t end) const;
  std::uint32_t path_end() const;
  // The serialised URL and the offsets of its components; the parser fills these in.
  // With an authority, href_ reads scheme ":" "//" username [":" password] "@" host
  // [":" port] path; without one, scheme ":" ["/."] path. Query and fragment follow.
  std::string href_;
  std::uint32_t scheme_end_ = 0;    // index of ":" after the scheme
  std::uint32_t username_end_ = 0;  // end of the username; host_start_ when no credentials
  std::uint32_t host_start_ = 0;    // first index of the host
  std::uint32_t host_end_ = 0;      // end of the host
  std::uint32_t pathname_start_ = 0;
  std::optional<std::uint16_t> port_;          // absent when none or the scheme's default
  std::optional<std::uint32_t> search_start_;  // index of "?"
  std::optional<std::uint32_t> hash_start_;    // index of "#"
  std::uint8_t scheme_kind_ = 0;               // SchemeKind
  bool has_authority_ = false;                 // the host is not null
  bool opaque_path_ = false;
};

}  // namespace tarmel::url
