// The splash page as the asset store serves it: its document structure, texts and the style
// sheet that the shell's pages share.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "asset_fixture.h"
#include "context/asset_store.h"

namespace tarmel {
namespace {

std::string splash_page() { return testing::as_text(*built_in_asset_store().get("/index.html")); }

// Searched for as literal text, so a page that writes the same link with another attribute order
// or quoting fails the tests.
constexpr char STYLE_SHEET_LINK[] = "<link rel=\"stylesheet\" href=\"/shell.css\">";

// The shared style sheet without its comments.
std::string style_sheet() {
  std::string sheet = testing::as_text(*built_in_asset_store().get("/shell.css"));
  for (std::size_t open = sheet.find("/*"); open != std::string::npos; open = sheet.find("/*"))
    sheet.erase(open, sheet.find("*/", open) + 2 - open);
  return sheet;
}

// Looks for `close` only after the end of `open`, so the two may be the same text. An empty result
// means that a mark is missing or that nothing stands between them.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t start = text.find(open);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(close, start + open.size());
  return end == std::string::npos ? std::string()
                                  : text.substr(start + open.size(), end - start - open.size());
}

std::string trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \n\t");
  // Needed for text of blanks only: substr() throws when its start is npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \n\t") - first + 1);
}

// `html` without line breaks and the indentation after them.
std::string without_line_breaks(const std::string& html) {
  std::string result;
  // Set by a line break and cleared by the first character that is neither a break nor a space.
  // Spaces inside a line are kept: "<p>\n  a b" becomes "<p>a b".
  bool skipping = false;
  for (char c : html) {
    if (c == '\n') skipping = true;
    if (skipping && (c == '\n' || c == ' ')) continue;
    skipping = false;
    result += c;
  }
  return result;
}

// Declarations of one rule, each as "property: value" with the spacing normalised.
std::set<std::string> declarations(const std::string& block) {
  // A set, so the order of declarations in a rule does not matter and an exact repeat goes
  // unnoticed.
  std::set<std::string> result;
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find(';', start);
    // The last declaration may lack its semicolon; it then runs to the end of the block.
    if (end == std::string::npos) end = block.size();
    const std::string declaration = trim(block.substr(start, end - start));
    if (!declaration.empty()) {
      // Splits at the first colon only, so a value may contain others. "margin:0" and "margin : 0"
      // both become "margin: 0".
      const std::size_t colon = declaration.find(':');
      result.insert(trim(declaration.substr(0, colon)) + ": " +
                    trim(declaration.substr(colon + 1)));
    }
    start = end + 1;
  }
  return result;
}

// Selector -> declarations. A keyframes rule is keyed "@keyframes <name> <step>".
std::map<std::string, std::set<std::string>> style_rules(const std::string& sheet) {
  std::map<std::string, std::set<std::string>> rules;
  // Start of the text not yet read; each round moves it past the closing brace of one rule, so the
  // next selector begins there.
  std::size_t at = 0;
  while (true) {
    const std::size_t open = sheet.find('{', at);
    if (open == std::string::npos) break;
    const std::string selector = trim(sheet.substr(at, open - at));
    if (selector.rfind("@keyframes", 0) == 0) {
      // A keyframes rule nests a second pair of braces. One step is read from it, and the search
      // below then skips the outer closing brace. "@keyframes spin { to { ... } }" is stored under
      // "@keyframes spin to".
      const std::size_t inner_open = sheet.find('{', open + 1);
      const std::size_t inner_close = sheet.find('}', inner_open);
      const std::string step = trim(sheet.substr(open + 1, inner_open - open - 1));
      rules[selector + " " + step] =
          declarations(sheet.substr(inner_open + 1, inner_close - inner_open - 1));
      at = sheet.find('}', inner_close + 1) + 1;
    } else {
      const std::size_t close = sheet.find('}', open);
      // A selector that occurs twice keeps only its later block, as the map entry is overwritten.
      rules[selector] = declarations(sheet.substr(open + 1, close - open - 1));
      at = close + 1;
    }
  }
  return rules;
}

TEST(SplashPage, IsAGermanHtml5DocumentWithoutScriptAndWithTheSharedStyleSheetOnly) {
  const std::string page = splash_page();
  // rfind() with position 0 can match only at the very start, so this asks whether the page begins
  // with the text.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"de\">", 0), 0u);
  const std::string head = between(page, "<head>", "</head>");
  EXPECT_NE(head.find("<meta charset=\"UTF-8\">"), std::string::npos);
  EXPECT_NE(head.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"),
            std::string::npos);
  EXPECT_EQ(between(head, "<title>", "</title>"), "Tarmel ERP");
  // One link, to the shell's style sheet by its absolute path: the page is also served under
  // other paths ("/erp/login"), where a relative one would not reach it.
  const std::size_t link = head.find(STYLE_SHEET_LINK);
  EXPECT_NE(link, std::string::npos);
  // Looks for a second "<link" after the first one; finding none is what passes.
  EXPECT_EQ(page.find("<link", page.find("<link") + 1), std::string::npos) << "one link";
  for (const char* forbidden : {"<script", "<style", "<img", "src=", "url(", "@import"}) {
    EXPECT_EQ(page.find(forbidden), std::string::npos) << forbidden;
  }
  const std::string sheet = style_sheet();
  // Searched in the sheet without its comments, so a comment may mention these words.
  for (const char* forbidden : {"url(", "@import", "@font-face"}) {
    EXPECT_EQ(sheet.find(forbidden), std::string::npos) << forbidden;
  }
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

TEST(SplashPage, BodyHoldsLogoSpinnerAndTextInThisOrder) {
  // Compared as one string, so order, nesting and class names are all fixed, while line breaks and
  // indentation in the file are free. The bytes at the end are the UTF-8 form of the ellipsis
  // U+2026.
  EXPECT_EQ(without_line_breaks(between(splash_page(), "<body>", "</body>")),
            "<div class=\"logo\">"
            "<div class=\"dot\"></div>"
            "<div class=\"wordmark\">Tarm<span>el</span></div>"
            "</div>"
            "<div class=\"spinner\"></div>"
            "<p class=\"status\">Verbinde mit Tarmel ERP\xe2\x80\xa6</p>");
}

// The splash page's rules and those of the notices about a lost page (body class "notice"),
// scoped so that neither page takes the other's.
TEST(SplashPage, SharedStyleSheetHasExactlyTheseRules) {
  const std::map<std::string, std::set<std::string>> expected = {
      {"*", {"margin: 0", "padding: 0", "box-sizing: border-box"}},
      {"body",
       {"height: 100vh", "display: flex", "flex-direction: column", "align-items: center",
        "justify-content: center", "background: #f5f4f2",
        "font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif",
        "color: #1a1a1a"}},
      {".logo", {"display: flex", "align-items: center", "gap: 8px", "margin-bottom: 24px"}},
      {".dot", {"width: 12px", "height: 12px", "border-radius: 50%", "background: #db3000"}},
      {".wordmark", {"font-size: 28px", "font-weight: 900", "letter-spacing: -0.05em"}},
      {".wordmark span", {"color: #db3000"}},
      {".spinner",
       {"width: 24px", "height: 24px", "border: 2px solid #e5e5e5", "border-top-color: #db3000",
        "border-radius: 50%", "animation: spin 0.8s linear infinite"}},
      {"@keyframes spin to", {"transform: rotate(360deg)"}},
      {".status", {"font-size: 13px", "color: #aaa", "margin-top: 12px"}},
      {".notice", {"gap: 12px", "padding: 24px", "text-align: center"}},
      {".notice h1", {"font-size: 22px", "font-weight: 700"}},
      {".notice p", {"font-size: 14px", "max-width: 560px", "overflow-wrap: anywhere"}},
      {".notice #adresse, .notice .hinweis", {"font-size: 12px", "color: #777"}},
      {".notice button",
       {"margin-top: 12px", "padding: 8px 20px", "font: inherit", "color: #fff",
        "background: #db3000", "border: 0", "border-radius: 4px", "cursor: pointer"}},
  };
  // Map equality: a rule added to the sheet fails as much as one that is changed or removed, so
  // both sides have to be edited together.
  EXPECT_EQ(style_rules(style_sheet()), expected);
}

// Every page of the shell links the shared sheet and carries no style of its own.
TEST(SplashPage, EveryPageOfTheShellLinksTheSharedStyleSheet) {
  const AssetStore store = built_in_asset_store();
  for (const char* key : {"/index.html", "/nicht-erreichbar.html", "/abgestuerzt.html",
                          "/zertifikat-abgelehnt.html"}) {
    const std::string page = testing::as_text(*store.get(key));
    EXPECT_NE(between(page, "<head>", "</head>").find(STYLE_SHEET_LINK), std::string::npos) << key;
    EXPECT_EQ(page.find("<style"), std::string::npos) << key;
    // The leading space limits the search to a style attribute inside a tag.
    EXPECT_EQ(page.find(" style="), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace tarmel
