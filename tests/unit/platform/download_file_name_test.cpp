/*
 * Checks how a file name suggested by a server becomes the name of a saved download.
 * safe_download_name() reduces the suggestion to a harmless last component,
 * numbered_download_name() puts a number into a name, and free_download_name() looks for a name
 * that is not taken yet. The functions are tested apart from each other, on plain strings and
 * without touching the disk.
 */
#include "platform/web_view/download_file_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarmel::platform {
namespace {

using namespace std::string_literals;

TEST(DownloadFileName, KeepsOnlyTheLastComponentOfTheServersName) {
  struct Case {
    const char* suggested;
    const char* saved;
  };
  // Both slash and backslash separate components. When the last one is empty, "." or "..", as in
  // "belege/" and "a/..", no usable name is left and "Download" stands in; an earlier component is
  // not used instead.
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
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.suggested;
}

// Nothing of a saved name hides what the file is: no hidden file, no characters that reorder
// or hide the rest of the name, no dots or spaces at its ends.
TEST(DownloadFileName, DropsWhatHidesTheNameOrItsType) {
  struct Case {
    const char* why;
    // A std::string, not a pointer as in the table above, because one row holds a NUL byte: its
    // "s" suffix keeps the text behind the NUL, where a C string would end.
    std::string suggested;
    const char* saved;
  };
  const Case cases[] = {
      {"hidden file", ".bash_aliases", "bash_aliases"},
      {"hidden launcher", ".desktop", "desktop"},
      {"dots before a type", "...rechnung.pdf", "rechnung.pdf"},
      {"trailing dots and spaces", "rechnung.desktop. . ", "rechnung.desktop"},
      {"leading spaces", "   Beleg.pdf", "Beleg.pdf"},
      {"inner spaces and dots stay", "Beleg Mai.2024 .pdf", "Beleg Mai.2024 .pdf"},
      {"right-to-left override (U+202E)", "rechnung\u202Efdp.desktop", "rechnungfdp.desktop"},
      {"left-to-right override (U+202D)", "\u202Dx.sh", "x.sh"},
      {"embeddings and pop (U+202A..U+202C)", "a\u202A\u202B\u202Cb.csv", "ab.csv"},
      {"isolates (U+2066..U+2069)", "\u2066a\u2067b\u2068c\u2069.pdf", "abc.pdf"},
      {"marks (U+200E, U+200F, U+061C)", "\u200Ea\u200F\u061Cb.pdf", "ab.pdf"},
      {"override exposes a leading dot", "\u202E.desktop", "desktop"},
      {"word joiner after the extension (U+2060)", "Rechnung.exe\u2060", "Rechnung.exe"},
      {"zero-width space, non-joiner, joiner (U+200B..U+200D)", "a\u200B\u200C\u200Db.sh", "ab.sh"},
      {"invisible operators (U+2061..U+2064)", "x.\u2061b\u2062a\u2063t\u2064", "x.bat"},
      {"byte order mark (U+FEFF)", "\uFEFFsetup.exe\uFEFF", "setup.exe"},
      {"invisible characters hide a trailing dot", "Rechnung.exe.\u2060", "Rechnung.exe"},
      {"near neighbours stay (U+200A, U+FEFE)", "a\u200Ab\uFEFEc", "a\u200Ab\uFEFEc"},
      {"newline and tab", "Beleg\n\t.pdf", "Beleg.pdf"},
      {"NUL and escape", "a\0b\x1b[31mc.pdf"s, "ab[31mc.pdf"},
      {"DEL and C1 controls (U+0085, U+009B)", "a\x7f\u0085\u009Bb.pdf", "ab.pdf"},
      {"bytes that are not UTF-8",
       "a\xff\xc3"
       "b.pdf",
       "ab.pdf"},
      {"letters of any script stay", "Überweisung_\u05D0\u05D1.pdf",
       "Überweisung_\u05D0\u05D1.pdf"},
      {"only controls", "\u202E\u2066\n", "Download"},
      {"only dots and spaces", " . .. ", "Download"},
      {"dots around a control", ".\u202E.", "Download"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.why;
}

TEST(DownloadFileName, NumbersBeforeTheLastExtension) {
  struct Case {
    const char* name;
    unsigned number;
    const char* numbered;
  };
  // The number goes before the last dot only, so "belege.tar.gz" becomes "belege.tar (1).gz". A
  // dot at the very start does not begin an extension: ".profile" gets its number at the end.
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
    // Stands in for the lookup of existing files: free_download_name() asks it about candidate
    // names, so the set alone decides the outcome.
    auto taken = [&](const std::string& name) { return c.taken.count(name) > 0; };
    // The plain name is preferred, then the lowest free number. With the plain name and "(2)"
    // taken, the result is "(1)".
    EXPECT_EQ(free_download_name("EXTF_Buchungsstapel.csv", taken), c.free);
  }
}

}  // namespace
}  // namespace tarmel::platform
