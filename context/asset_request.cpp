/*
 * Turns the URL path of a request into an asset with its content type. candidate_for normalises
 * the path to a name, resolve_asset_request looks up up to four keys made from that name, and the
 * key that is found, not the requested path, decides the content type.
 */
#include "context/asset_request.h"

#include <optional>

#include "support/percent_encoding.h"

namespace tarmel {
namespace {

constexpr std::string_view INDEX_PAGE = "index.html";
constexpr std::string_view HTML_EXTENSION = ".html";

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

constexpr ContentType CONTENT_TYPES[] = {
    {".html", "text/html"},
    {".htm", "text/html"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
    {".wasm", "application/wasm"},
};
constexpr std::string_view DEFAULT_CONTENT_TYPE = "application/octet-stream";

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size test must come first: the unsigned subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view content_type_for(std::string_view key) {
  for (const ContentType& entry : CONTENT_TYPES) {
    // Each extension includes its dot, so "/app.mjs" does not match ".js" and the table order does
    // not matter. The comparison is case-sensitive: "/A.PNG" gets the default type.
    if (ends_with(key, entry.extension)) return entry.type;
  }
  return DEFAULT_CONTENT_TYPE;
}

// The path without query and fragment, without one trailing "/", percent-decoded as UTF-8
// and without its leading "/"; "index.html" when nothing is left.
std::string candidate_for(std::string_view url_path) {
  // Cut before decoding, so an escaped "%3F" stays part of the name: "/a%3Fb?x=1" becomes "a?b".
  // Without a query or fragment the search gives npos and substr keeps the whole path.
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  if (ends_with(url_path, "/")) url_path.remove_suffix(1);
  // Lossy decoding replaces malformed sequences, which keeps both the lookup key and the error
  // message valid UTF-8.
  std::string decoded = utf8_decode_lossy(percent_decode(url_path));
  if (decoded.empty()) return std::string(INDEX_PAGE);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

}  // namespace

Result<AssetResponse> resolve_asset_request(const AssetStore& store, std::string_view url_path) {
  const std::string candidate = candidate_for(url_path);
  // For "/docs/" the candidate is "docs", and the keys tried are "/docs", "/docs.html",
  // "/docs/index.html" and "/index.html". The order matters, since the first hit wins.
  const std::string tries[] = {candidate, candidate + std::string(HTML_EXTENSION),
                               candidate + "/" + std::string(INDEX_PAGE), std::string(INDEX_PAGE)};
  for (const std::string& attempt : tries) {
    const std::string key = "/" + attempt;
    std::optional<std::vector<std::uint8_t>> bytes = store.get(key);
    // An asset whose stream does not decode counts as absent too, so the next key is tried.
    if (!bytes) continue;
    if (ends_with(key, HTML_EXTENSION)) {
      // Pages are served as UTF-8 text; with no content security policy configured they
      // are otherwise written back unchanged.
      const std::string text = utf8_decode_lossy(
          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      bytes->assign(text.begin(), text.end());
    }
    return AssetResponse{std::move(*bytes), std::string(content_type_for(key))};
  }
  return Error{"asset not found: " + candidate};
}

}  // namespace tarmel
