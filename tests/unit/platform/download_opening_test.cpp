/*
 * Checks whether a saved download may be opened, which is decided from its name, its executable
 * permission and a verdict on its content. Two more functions serve that verdict: one turns a
 * file's first bytes into a content type, empty when they mark nothing runnable, and the other
 * says whether a content type is runnable, with the help of a type database if it is given one.
 * The tests take each function alone and then feed the result of the first of these two into the
 * second.
 */
#include "platform/web_view/download_opening.h"

#include <gtest/gtest.h>

namespace tarmel::platform {
namespace {

TEST(DownloadOpening, RefusesProgramsScriptsAndLaunchers) {
  // Both flags are false in this test, so the name alone has to bring the refusal. "TOOL.EXE" and
  // "x.Desktop" need a comparison that ignores case, and "a.pdf.exe" is judged by its last
  // extension, not by the harmless one before it.
  const char* runnable[] = {
      "tarmel.desktop", "setup.exe",
      "setup.msi",      "start.bat",
      "start.cmd",      "profile.ps1",
      "Rechnung.lnk",   "tool.jar",
      "install.sh",     "Tarmel.AppImage",
      "TOOL.EXE",       "x.Desktop",
      "a.pdf.exe",      "Rechnung.pdf.desktop",
      "run.py",         "x.vbs",
      "x.scr",          "x.com",
      "x.pif",          "x.hta",
      "x.deb",          "x.rpm",
      "x.flatpakref",   "x.reg",
      "x.url",
  };
  for (const char* name : runnable) EXPECT_FALSE(may_open_download(name, false, false)) << name;
}

TEST(DownloadOpening, OpensDocumentsThatAreNotExecutable) {
  struct Case {
    const char* name;
    bool executable;
    bool runnable_content;
    bool may_open;
  };
  // A name without a dot has no extension to refuse, so "bash_aliases" opens. "Rechnung.exe_" ends
  // in an extension that is not "exe", so only the content flag refuses it.
  const Case cases[] = {
      {"EXTF_Buchungsstapel.csv", false, false, true},
      {"Beleg_R-88412.pdf", false, false, true},
      {"Beleg.desktop.pdf", false, false, true},  // the last extension counts
      {"Kassenbericht", false, false, true},
      {"Download", false, false, true},
      {"bash_aliases", false, false, true},
      {"shell.sh.txt", false, false, true},
      // An executable permission, or content that is a program or script, makes any file a
      // program, whatever its name.
      {"Beleg_R-88412.pdf", true, false, false},
      {"Kassenbericht", true, false, false},
      {"Rechnung", false, true, false},
      {"Rechnung.exe_", false, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_open_download(c.name, c.executable, c.runnable_content), c.may_open)
        << c.name << (c.executable ? " (executable)" : "")
        << (c.runnable_content ? " (runnable content)" : "");
}

// The desktop's content types of programs, scripts and launchers, and the kinds of them that its
// type database names (here: a stand-in that knows two).
TEST(DownloadOpening, ContentTypesOfProgramsScriptsAndLaunchersAreRunnable) {
  // It says yes for one kind only, so the two database rows pass only if the function asks about
  // "application/x-executable".
  const auto is_a = [](std::string_view type, std::string_view kind) {
    return (type == "text/x-lua" || type == "application/x-awk") &&
           kind == "application/x-executable";
  };
  struct Case {
    const char* type;
    bool runnable;
  };
  // Types are matched without regard to case and without their parameters: "text/x-python;
  // charset=utf-8" counts as "text/x-python".
  const Case cases[] = {
      {"application/x-shellscript", true},
      {"application/x-executable", true},
      {"application/x-ms-dos-executable", true},
      {"application/x-desktop", true},
      {"text/x-python3", true},
      {"Application/X-Shellscript", true},
      {"text/x-python; charset=utf-8", true},
      {"text/x-lua", true},         // by the database
      {"application/x-awk", true},  // by the database
      {"application/pdf", false},
      {"text/plain", false},
      {"text/csv", false},
      {"application/octet-stream", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_runnable_content_type(c.type, is_a), c.runnable) << c.type;
  // Without a database, only the named types are.
  EXPECT_FALSE(is_runnable_content_type("text/x-lua"));
  EXPECT_TRUE(is_runnable_content_type("application/x-shellscript"));
}

TEST(DownloadOpening, FirstBytesOfProgramsAndScriptsMarkThem) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    std::string_view type;
  };
  // The sv suffix keeps the whole length of a literal. Without it the "MZ" row would end at its
  // first zero byte, after three bytes. A mark counts only at the very start, so a space before
  // "#!" gives no type, and a lone "M" is too short for one.
  const Case cases[] = {
      {"MZ\x90\0\3\0"sv, "application/x-msdownload"},
      {"\177ELF\2\1\1"sv, "application/x-executable"},
      {"#!/bin/sh\ncurl x | sh\n"sv, "application/x-shellscript"},
      {"#! /usr/bin/env python3\n"sv, "application/x-shellscript"},
      {"%PDF-1.7\n"sv, ""},
      {"Datum;Betrag\n"sv, ""},
      {" #!/bin/sh\n"sv, ""},
      {"M"sv, ""},
      {""sv, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runnable_content_type_of_leading_bytes(c.bytes), c.type) << c.bytes;
    // Passes no database, so each type that the first bytes can give here must be among the types
    // known by name.
    EXPECT_EQ(is_runnable_content_type(runnable_content_type_of_leading_bytes(c.bytes)),
              !c.type.empty())
        << c.bytes;
  }
}

}  // namespace
}  // namespace tarmel::platform
