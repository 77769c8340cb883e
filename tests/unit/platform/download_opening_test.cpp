#include "platform/download_opening.h"

#include <gtest/gtest.h>

namespace tarmel::platform {
namespace {

TEST(DownloadOpening, RefusesProgramsScriptsAndLaunchers) {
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
  for (const char* name : runnable) EXPECT_FALSE(may_open_download(name, false)) << name;
}

TEST(DownloadOpening, OpensDocumentsThatAreNotExecutable) {
  struct Case {
    const char* name;
    bool executable;
    bool may_open;
  };
  const Case cases[] = {
      {"EXTF_Buchungsstapel.csv", false, true},
      {"Beleg_R-88412.pdf", false, true},
      {"Beleg.desktop.pdf", false, true},  // the last extension counts
      {"Kassenbericht", false, true},
      {"Download", false, true},
      {"bash_aliases", false, true},
      {"shell.sh.txt", false, true},
      // An executable permission makes any file a program, whatever its name.
      {"Beleg_R-88412.pdf", true, false},
      {"Kassenbericht", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_open_download(c.name, c.executable), c.may_open)
        << c.name << (c.executable ? " (executable)" : "");
}

}  // namespace
}  // namespace tarmel::platform
