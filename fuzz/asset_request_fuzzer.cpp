// Fuzzes the resolution of asset-protocol paths. Any path resolves in the built-in store
// (the splash page is the last resort); in a store without a splash page a path either gives
// one of the stored assets with its content type, or fails with the candidate it looked for,
// as UTF-8. A query or fragment never changes the answer, nor does writing a letter as an
// escape. The input is the request's URL path as raw bytes.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "context/asset_request.h"
#include "fuzz/fuzz_check.h"
#include "support/percent_encoding.h"
#include "tests/unit/context/asset_fixture.h"

namespace {

using tarmel::AssetResponse;
using tarmel::AssetStore;
using tarmel::Result;
using tarmel::fuzz::check;

struct StoredAsset {
  const char* key;
  const char* content;
  const char* content_type;
};

// No "/index.html": paths that match nothing fail.
constexpr StoredAsset FIXTURE[] = {
    {"/hilfe.html", "help page", "text/html"},
    {"/docs/index.html", "docs index", "text/html"},
    {"/docs.js", "docs script", "text/javascript"},
    {"/gr\xc3\xbc\xc3\x9f"
     "e.html",
     "umlaut page", "text/html"},
    {"/\xef\xbf\xbd.html", "replacement page", "text/html"},
    {"/a b.png", "picture", "image/png"},
    {"/data", "raw data", "application/octet-stream"},
};

const AssetStore& fixture_store() {
  static const tarmel::testing::FixtureAssets assets = [] {
    return tarmel::testing::FixtureAssets({
        {FIXTURE[0].key, FIXTURE[0].content},
        {FIXTURE[1].key, FIXTURE[1].content},
        {FIXTURE[2].key, FIXTURE[2].content},
        {FIXTURE[3].key, FIXTURE[3].content},
        {FIXTURE[4].key, FIXTURE[4].content},
        {FIXTURE[5].key, FIXTURE[5].content},
        {FIXTURE[6].key, FIXTURE[6].content},
    });
  }();
  static const AssetStore store = assets.store();
  return store;
}

bool same_answer(const Result<AssetResponse>& a, const Result<AssetResponse>& b) {
  if (a.ok() != b.ok()) return false;
  if (!a.ok()) return a.error().message == b.error().message;
  return a->bytes == b->bytes && a->content_type == b->content_type;
}

void check_fixture_answer(std::string_view path, const Result<AssetResponse>& answer) {
  const auto shown = [path] { return tarmel::fuzz::printable(path); };
  if (!answer) {
    constexpr std::string_view PREFIX = "asset not found: ";
    const std::string& message = answer.error().message;
    check(message.compare(0, PREFIX.size(), PREFIX) == 0, "failure names the missing asset",
          message);
    check(tarmel::is_valid_utf8(std::string_view(message).substr(PREFIX.size())),
          "the candidate is UTF-8", shown);
    return;
  }
  const std::string content = tarmel::testing::as_text(answer->bytes);
  bool stored = false;
  for (const StoredAsset& asset : FIXTURE) {
    if (content == asset.content) {
      check(answer->content_type == asset.content_type, "content type follows the key", shown);
      stored = true;
    }
  }
  check(stored, "the answer is a stored asset", shown);
}

bool is_escape_at(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' &&
         std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
         std::isxdigit(static_cast<unsigned char>(text[at + 2]));
}

// The path with its first letter or digit outside an escape written as a percent escape;
// empty when the path before any query or fragment has none.
std::string with_escaped_letter(std::string_view path) {
  const std::size_t end = std::min(path.find_first_of("?#"), path.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (is_escape_at(path, i)) {
      i += 2;
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(path[i]))) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(path[i]));
      return std::string(path.substr(0, i)) + escape + std::string(path.substr(i + 1));
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  static const AssetStore built_in = tarmel::built_in_asset_store();
  const auto from_built_in = resolve_asset_request(built_in, path);
  check(from_built_in.ok() && !from_built_in->content_type.empty(),
        "every path resolves in the built-in store",
        [path] { return tarmel::fuzz::printable(path); });

  const AssetStore& store = fixture_store();
  const auto answer = resolve_asset_request(store, path);
  check_fixture_answer(path, answer);

  const std::string with_fragment = std::string(path) + "#fragment?x";
  check(same_answer(answer, resolve_asset_request(store, with_fragment)),
        "a fragment does not change the answer", [path] { return tarmel::fuzz::printable(path); });
  const std::string escaped = with_escaped_letter(path);
  if (!escaped.empty()) {
    check(same_answer(answer, resolve_asset_request(store, escaped)),
          "an escaped letter resolves like the letter",
          [&escaped] { return tarmel::fuzz::printable(escaped); });
  }
  return 0;
}
