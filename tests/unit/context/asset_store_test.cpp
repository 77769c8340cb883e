/*
 * Checks the lookups of AssetStore: get() finds an exact key and decompresses its Brotli stream,
 * or gives nothing, and policy_hashes() joins the global hashes with those of one page. Some tests
 * look at the built-in store, others at small tables made by FixtureAssets, which sorts and
 * compresses its entries. Broken streams are put in afterwards with store_raw.
 */
#include "context/asset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "asset_fixture.h"

namespace tarmel {
namespace {

using testing::as_text;
using testing::FixtureAssets;

// The splash page and the shell's own pages about a lost page (an unreachable ERP, a crash
// loop), each an HTML page stored compressed.
TEST(BuiltInAssetStore, HoldsTheSplashPageThePagesAboutALostPageAndTheirStyleSheetCompressed) {
  const AssetStore store = built_in_asset_store();
  std::vector<std::string> keys;
  for (const Asset& asset : store.iterate()) {
    keys.emplace_back(asset.key);
    auto bytes = store.get(asset.key);
    ASSERT_TRUE(bytes.has_value()) << asset.key;
    if (asset.key.ends_with(".html")) {
      // Searching backwards from position 0 can match only at the very start, so the result is 0
      // or npos.
      EXPECT_EQ(as_text(*bytes).rfind("<!DOCTYPE html>", 0), 0u) << asset.key;
    }
    // Brotli adds a few bytes of its own, so a tiny asset added to the built-in store could fail
    // this strict comparison.
    EXPECT_LT(asset.compressed.size(), bytes->size()) << asset.key;
  }
  // Sorting makes the check independent of the order of iteration. The list is exact, so adding or
  // removing a built-in asset means changing it too.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"/abgestuerzt.html", "/index.html", "/nicht-erreichbar.html",
                                      "/shell.css", "/zertifikat-abgelehnt.html"}));
}

// Global hashes are given for each page, so an empty result also shows that the built-in store has
// no global ones.
TEST(BuiltInAssetStore, HasNoPolicyHashes) {
  EXPECT_TRUE(built_in_asset_store().policy_hashes("/index.html").empty());
}

TEST(AssetStoreGet, MissingKeysGiveNothing) {
  const AssetStore store = built_in_asset_store();
  // The store itself has no fallback: "/" finds nothing here, though resolve_asset_request answers
  // it with the splash page.
  for (const char* key : {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML"}) {
    EXPECT_FALSE(store.get(key).has_value()) << key;
  }
}

TEST(AssetStoreGet, FindsEveryKeyOfASortedTable) {
  FixtureAssets assets({{"/a.css", "a"}, {"/b/c.js", "c"}, {"/index.html", "page"}, {"/z", "z"}});
  const AssetStore store = assets.store();
  EXPECT_EQ(as_text(*store.get("/a.css")), "a");
  EXPECT_EQ(as_text(*store.get("/b/c.js")), "c");
  EXPECT_EQ(as_text(*store.get("/index.html")), "page");
  EXPECT_EQ(as_text(*store.get("/z")), "z");
  // "/b" is only a prefix of "/b/c.js", and a prefix must not match.
  EXPECT_FALSE(store.get("/b").has_value());
}

TEST(AssetStoreGet, DecodesStreamsLongerThanOneBuffer) {
  // Random bytes barely compress, so both the stream and the output span several 4 KiB buffers.
  std::mt19937 random(7);
  std::string content(20000, '\0');
  for (char& c : content) c = static_cast<char>(random());
  FixtureAssets assets({{"/blob.bin", content}});
  // Guards the premise of the test: the stream must be longer than 12288 bytes, or it would not
  // span several buffers.
  ASSERT_GT(assets.stream("/blob.bin").size(), 3 * 4096u);
  EXPECT_EQ(as_text(*assets.store().get("/blob.bin")), content);
}

TEST(AssetStoreGet, UndecodableStreamsGiveNothing) {
  const std::string page = "<!DOCTYPE html><p>Hallo</p>";
  const std::vector<std::uint8_t> good = testing::brotli_compress(page);
  std::vector<std::uint8_t> flipped = good;
  // XOR with 0xff inverts all eight bits, so the middle byte is certain to change.
  flipped[flipped.size() / 2] ^= 0xff;
  std::vector<std::uint8_t> trailing_garbage_only(8, 0xff);

  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"empty stream", {}},
      {"truncated stream", {good.begin(), good.begin() + good.size() / 2}},
      {"corrupted stream", flipped},
      {"not brotli", trailing_garbage_only},
  };
  for (const auto& [name, stream] : cases) {
    // The fixture first stores the valid page to create the key. store_raw then swaps the stream,
    // and store() must come after it to see the rebuilt table.
    FixtureAssets assets({{"/index.html", page}});
    assets.store_raw("/index.html", stream);
    EXPECT_FALSE(assets.store().get("/index.html").has_value()) << name;
  }
}

TEST(AssetStorePolicyHashes, GlobalHashesComeBeforeThePagesOwn) {
  constexpr std::string_view global[] = {"'sha256-g1'", "'sha256-g2'"};
  constexpr std::string_view page[] = {"'sha256-p1'"};
  const PagePolicyHashes per_page[] = {{"/index.html", page}};
  // The asset table is empty: hashes are looked up by page key alone, without the asset having to
  // exist.
  const AssetStore store({}, global, per_page);

  EXPECT_EQ(store.policy_hashes("/index.html"),
            (std::vector<std::string_view>{"'sha256-g1'", "'sha256-g2'", "'sha256-p1'"}));
  EXPECT_EQ(store.policy_hashes("/other.html"),
            (std::vector<std::string_view>{"'sha256-g1'", "'sha256-g2'"}));
}

}  // namespace
}  // namespace tarmel
