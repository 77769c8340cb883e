/*
 * Parses the URL patterns that name remote content and matches page URLs against them. parse sends
 * the part before the path through the URL parser, so that matches can compare scheme, host and
 * port as plain strings; the path stays a glob.
 */
#include "context/permissions/url_pattern.h"

#include "support/glob.h"

namespace tarmel {

namespace {

Error bad_pattern(std::string_view text, std::string_view reason) {
  std::string message = "URL pattern \"";
  message += text;
  message += "\" ";
  message += reason;
  return Error{message};
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0)
    return bad_pattern(text, "must have the form scheme://host[:port]/path");
  const auto path_start = text.find('/', scheme_end + 3);
  if (path_start == std::string_view::npos)
    return bad_pattern(text, "must have a path that starts with \"/\"");
  const std::string_view origin_part = text.substr(0, path_start);
  // These characters could move the host boundary: text before "@" is user information, for
  // instance, so the parsed host would differ from the one the pattern seems to name.
  if (origin_part.find_first_of("*@?#\\") != std::string_view::npos)
    return bad_pattern(
        text,
        "may use \"*\" only in its path and may not hold \"@\", \"?\", \"#\" or \"\\\" before it");

  std::string origin_url(origin_part);
  origin_url += "/";
  auto parsed = url::parse(origin_url);
  if (!parsed.ok()) return bad_pattern(text, "does not parse: " + parsed.error().message);
  if (parsed->hostname().empty()) return bad_pattern(text, "has no host");
  return UrlPattern{std::string(text), std::string(parsed->scheme()), parsed->hostname(),
                    parsed->port(), std::string(text.substr(path_start))};
}

bool UrlPattern::matches(const url::Url& url) const {
  if (url.scheme() != scheme || url.hostname() != host || url.port() != port) return false;
  // Query and fragment are part of the matched text, so the pattern path "/app" does not match a
  // page at "/app?x=1".
  return glob_match(path, url.pathname() + url.search() + url.hash());
}

}  // namespace tarmel
