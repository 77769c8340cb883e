/*
 * Checks how resolve_asset_request turns a request path into the bytes and content type of one
 * asset. The tests on the built-in store take their expected bytes from that same store, so they
 * don't depend on the wording of its pages. The others fill a small FixtureAssets store with
 * distinct contents, so that the text that comes back tells which key answered. Each fixture is a
 * local declared before its store and therefore outlives it.
 */
#include "context/asset_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixture.h"

namespace tarmel {
namespace {

using testing::as_text;
using testing::FixtureAssets;

// Every path but those of the shell's pages about a lost page.
TEST(AssetRequest, EveryOtherPathOfTheBuiltInStoreGivesTheSplashPage) {
  const AssetStore store = built_in_asset_store();
  const std::vector<std::uint8_t> page = *store.get("/index.html");
  // The paths include a query with a fragment and two that decode to malformed UTF-8: "/%FF%FE"
  // holds bytes that can't occur in UTF-8, and "/%E2%82" is a three-byte sequence cut short.
  // Neither may make the request fail.
  for (const char* path : {"/", "", "/index.html", "/index", "/erp/login", "/erp/login/",
                           "/erp/login?next=%2F#top", "/%FF%FE", "/%E2%82", "//"}) {
    auto response = resolve_asset_request(store, path);
    ASSERT_TRUE(response.ok()) << path << ": " << response.error().message;
    EXPECT_EQ(response->bytes, page) << path;
    EXPECT_EQ(response->content_type, "text/html") << path;
  }
}

TEST(AssetRequest, ThePagesAboutALostPageAnswerUnderTheirOwnPaths) {
  const AssetStore store = built_in_asset_store();
  const std::vector<std::uint8_t> splash = *store.get("/index.html");
  for (const char* page :
       {"/nicht-erreichbar.html", "/abgestuerzt.html", "/zertifikat-abgelehnt.html"}) {
    // The query holds a percent-encoded address. It must not take part in the lookup, or the page
    // would be missed and the splash page would answer.
    const std::string path = std::string(page) + "?adresse=https%3A%2F%2Ferp.example%2F";
    auto response = resolve_asset_request(store, path);
    ASSERT_TRUE(response.ok()) << path;
    EXPECT_EQ(response->bytes, *store.get(page)) << path;
    // Without this check the test would also pass if the store held the splash page under these
    // keys.
    EXPECT_NE(response->bytes, splash) << path;
    EXPECT_EQ(response->content_type, "text/html") << path;
  }
}

struct ResolveCase {
  const char* path;
  const char* content;  // the content of the asset that answers
};

TEST(AssetRequest, TriesThePathThenHtmlThenIndexThenTheSplashPage) {
  // "/about" and "/docs" each exist in two forms, which makes the order of the candidates visible.
  // The umlaut key is split after \x9f because the "e" that follows would otherwise be read as one
  // more hex digit of the escape.
  FixtureAssets assets({
      {"/index.html", "splash"},
      {"/about", "about without extension"},
      {"/about.html", "about page"},
      {"/hilfe.html", "help page"},
      {"/docs/index.html", "docs index"},
      {"/docs.html", "docs page"},
      {"/handbuch/index.html", "handbook index"},
      {"/gr\xc3\xbc\xc3\x9f"
       "e.html",
       "umlaut page"},
      {"/a b.html", "page with space"},
      {"/\xef\xbf\xbd.html", "replacement page"},
      {"/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.html", "three replacements page"},
  });
  const AssetStore store = assets.store();
  // "/hilfe//" loses one slash and becomes "/hilfe/", which matches no key, so the splash page
  // answers. "/%ED%A0%80" decodes to three bytes that are each replaced, which is why its key
  // holds three replacement characters where "/%FF" needs one.
  const ResolveCase cases[] = {
      {"/", "splash"},
      {"/index.html", "splash"},
      {"/index", "splash"},
      {"/erp/login", "splash"},
      {"/about", "about without extension"},  // the candidate itself first
      {"/hilfe", "help page"},                // then with ".html"
      {"/docs", "docs page"},                 // ".html" before "/index.html"
      {"/handbuch", "handbook index"},        // then "/index.html"
      {"/handbuch/", "handbook index"},       // one trailing "/" is dropped
      {"/hilfe//", "splash"},                 // only one
      {"/hilfe?x=1#frag", "help page"},       // query and fragment are ignored
      {"/hilfe#a?b", "help page"},
      {"/gr%C3%BC%C3%9Fe", "umlaut page"},  // percent-decoded as UTF-8
      {"/a%20b", "page with space"},
      {"/%FF", "replacement page"},               // invalid UTF-8 becomes U+FFFD
      {"/%C3", "replacement page"},               // truncated sequence
      {"/%ED%A0%80", "three replacements page"},  // a surrogate: U+FFFD for each byte
      {"/%zz", "splash"},                         // not an escape: kept as it is
  };
  for (const ResolveCase& c : cases) {
    auto response = resolve_asset_request(store, c.path);
    ASSERT_TRUE(response.ok()) << c.path << ": " << response.error().message;
    EXPECT_EQ(as_text(response->bytes), c.content) << c.path;
  }
}

TEST(AssetRequest, FailsWithTheCandidateWhenNothingMatches) {
  // There is no "/index.html" here, so the last fallback misses too and the request has to fail.
  FixtureAssets assets({{"/hilfe.html", "help page"}});
  const AssetStore store = assets.store();
  // The message names the candidate without its leading slash. "/erp/%FF/" shows that decoding and
  // dropping the trailing slash have already happened by then, and "/" is reported as index.html.
  const std::pair<const char*, const char*> cases[] = {
      {"/erp/login", "asset not found: erp/login"},
      {"/", "asset not found: index.html"},
      {"/erp/%FF/", "asset not found: erp/\xef\xbf\xbd"},
  };
  for (const auto& [path, message] : cases) {
    auto response = resolve_asset_request(store, path);
    ASSERT_FALSE(response.ok()) << path;
    EXPECT_EQ(response.error().message, message);
  }
}

TEST(AssetRequest, PagesAreServedAsUtf8OtherAssetsUntouched) {
  // The byte 0xff is never valid UTF-8. In the HTML page it has to come back as the three bytes of
  // U+FFFD, while the image and the asset without an extension must keep it.
  FixtureAssets assets({
      {"/index.html", "<p>ok\xff</p>"},
      {"/logo.png", "\x89PNG\xff"},
      {"/app.js", "let a = 1;"},
      {"/style.css", "p {}"},
      {"/data", "\xff"},
  });
  const AssetStore store = assets.store();
  // The expected bytes are C strings, so a content with a zero byte can't be listed here: the
  // comparison would stop at it.
  const struct {
    const char* path;
    const char* bytes;
    const char* content_type;
  } cases[] = {
      {"/", "<p>ok\xef\xbf\xbd</p>", "text/html"},   {"/logo.png", "\x89PNG\xff", "image/png"},
      {"/app.js", "let a = 1;", "text/javascript"},  {"/style.css", "p {}", "text/css"},
      {"/data", "\xff", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto response = resolve_asset_request(store, c.path);
    ASSERT_TRUE(response.ok()) << c.path;
    EXPECT_EQ(as_text(response->bytes), c.bytes) << c.path;
    EXPECT_EQ(response->content_type, c.content_type) << c.path;
  }
}

}  // namespace
}  // namespace tarmel
