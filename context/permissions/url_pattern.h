// The URL patterns by which a capability names remote content. A pattern is
// "scheme://host[:port]/path-glob": scheme, host and port are compared exactly with those of the
// caller's URL, as the URL parser serialises them, and only the path part may hold "*". So a
// pattern for "https://erp.example" never admits "https://erp.example.evil.test" or
// "https://erp.example:8443".
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"
#include "support/url/url.h"

namespace tarmel {

struct UrlPattern {
  std::string text;    // the pattern as written in the capability
  std::string scheme;  // without ":"
  std::string host;    // hostname as the URL parser serialises it
  std::string port;    // "" for none or the scheme's default port
  std::string path;    // glob over path, query and fragment; starts with "/"

  // Splits and checks a pattern; the scheme, host and port are canonicalised by the URL parser.
  static Result<UrlPattern> parse(std::string_view text);

  bool matches(const url::Url& url) const;
};

}  // namespace tarmel
