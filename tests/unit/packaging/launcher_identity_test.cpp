// The launcher and the AppStream metadata that the install places must name the program as
// the shell itself does: both take the identity from cmake/ProductIdentity.cmake, packaging/
// through its templates and the shell through its generated constants, and a template that
// stops using it shows up here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "context/build_settings.h"
#include "context/product_identity.h"

namespace tarmel {
namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys of the launcher's [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry_keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool in_entry = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("[")) {
      in_entry = line == "[Desktop Entry]";
    } else if (std::size_t equals = line.find('='); in_entry && equals != std::string::npos) {
      keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return keys;
}

// The text between the first `open` and the `close` after it; empty when either is missing.
std::string between(const std::string& text, std::string_view open, std::string_view close) {
  std::size_t start = text.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  std::size_t end = text.find(close, start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The product's one-line description without the product name in front of it.
std::string summary() {
  constexpr std::string_view DASH = "\u2014 ";
  return std::string(PACKAGE_DESCRIPTION.substr(PACKAGE_DESCRIPTION.find(DASH) + DASH.size()));
}

TEST(LauncherIdentityTest, DesktopEntryNamesTheProgramAsTheShellDoes) {
  std::map<std::string, std::string> entry =
      desktop_entry_keys(read_file(TARMEL_DESKTOP_ENTRY_PATH));
  const std::pair<std::string, std::string> expected[] = {
      {"Name", std::string(PRODUCT_NAME)},
      {"Comment", summary()},
      {"Exec", std::string(PACKAGE_NAME)},
      {"Icon", std::string(APP_IDENTIFIER)},
      // The window shell's window class is the identifier.
      {"StartupWMClass", std::string(APP_IDENTIFIER)},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(entry[key], value) << key;
}

TEST(LauncherIdentityTest, MetainfoNamesTheProgramAsTheShellDoes) {
  const std::string metainfo = read_file(TARMEL_METAINFO_PATH);
  struct Row {
    std::string_view open;
    std::string_view close;
    std::string expected;
  };
  const Row rows[] = {
      {"<id>", "</id>", std::string(APP_IDENTIFIER)},
      {"<name>", "</name>", std::string(PRODUCT_NAME)},
      {"<summary>", "</summary>", summary()},
      {"<developer_name>", "</developer_name>", std::string(MAKER)},
      {"<launchable type=\"desktop-id\">", "</launchable>",
       std::string(APP_IDENTIFIER) + ".desktop"},
      {"<binary>", "</binary>", std::string(PACKAGE_NAME)},
      {"<release version=\"", "\"", std::string(PRODUCT_VERSION)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(between(metainfo, row.open, row.close), row.expected) << row.open;
}

}  // namespace
}  // namespace tarmel
