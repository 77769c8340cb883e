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

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend Result<Url> parse(std::string_view, const Url*);
  // The serialised URL and the offsets of its components; the parser fills these in.
  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of ":" after the scheme
  std::uint32_t username_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::optional<std::uint16_t> port_;
  std::uint32_t pathname_start_ = 0;
  std::optional<std::uint32_t> search_start_;
  std::optional<std::uint32_t> hash_start_;
  bool has_authority_ = false;
  bool opaque_path_ = false;
};

}  // namespace tarmel::url
