#include "platform/download_file_name.h"

#include <gtest/gtest.h>

#include <set>

namespace tarmel::platform {
namespace {

TEST(DownloadFileName, KeepsOnlyTheLastComponentOfTheServersName) {
  struct Case {
    const char* suggested;
    const char* saved;
  };
  const Case cases[] = {
      {"EXTF_Buchungsstapel.csv", "EXTF_Buchungsstapel.csv"},
      {"Beleg Mai 2024.pdf", "Beleg Mai 2024.pdf"},
      {"../x", "x"},
      {"../../.config/autostart/x.desktop", "x.desktop"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Autostart\\x.bat", "x.bat"},
      {"", "Download"},
      {".", "Download"},
      {"..", "Download"},
      {"/", "Download"},
      {"belege/", "Download"},
      {"a/..", "Download"},
      {".profile", ".profile"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.suggested;
}

TEST(DownloadFileName, NumbersBeforeTheLastExtension) {
  struct Case {
    const char* name;
    unsigned number;
    const char* numbered;
  };
  const Case cases[] = {
      {"EXTF_Buchungsstapel.csv", 1, "EXTF_Buchungsstapel (1).csv"},
      {"EXTF_Buchungsstapel.csv", 12, "EXTF_Buchungsstapel (12).csv"},
      {"Kassenbericht", 1, "Kassenbericht (1)"},
      {"Bericht.Mai.2024.pdf", 2, "Bericht.Mai.2024 (2).pdf"},
      {"belege.tar.gz", 1, "belege.tar (1).gz"},
      {".profile", 1, ".profile (1)"},
      {"Download", 3, "Download (3)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbered_download_name(c.name, c.number), c.numbered) << c.name;
}

TEST(DownloadFileName, TakesTheFirstNameNotTaken) {
  struct Case {
    std::set<std::string> taken;
    const char* free;
  };
  const Case cases[] = {
      {{}, "EXTF_Buchungsstapel.csv"},
      {{"EXTF_Buchungsstapel.csv"}, "EXTF_Buchungsstapel (1).csv"},
      {{"EXTF_Buchungsstapel.csv", "EXTF_Buchungsstapel (1).csv"}, "EXTF_Buchungsstapel (2).csv"},
      // A gap is filled before the numbers go higher.
      {{"EXTF_Buchungsstapel.csv", "EXTF_Buchungsstapel (2).csv"}, "EXTF_Buchungsstapel (1).csv"},
      // Only the plain name counts as the start: a numbered file alone leaves it free.
      {{"EXTF_Buchungsstapel (1).csv"}, "EXTF_Buchungsstapel.csv"},
  };
  for (const auto& c : cases) {
    auto taken = [&](const std::string& name) { return c.taken.count(name) > 0; };
    EXPECT_EQ(free_download_name("EXTF_Buchungsstapel.csv", taken), c.free);
  }
}

}  // namespace
}  // namespace tarmel::platform
