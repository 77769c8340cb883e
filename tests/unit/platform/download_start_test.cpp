/*
 * Checks the rule for starting a download and the line that reports a refusal. A person's gesture
 * is enough for any address in the table; without one, the address must have the ERP's origin. The
 * refusal line is built from the address alone and names no more of it than its origin.
 */
#include "platform/web_view/download_start.h"

#include <gtest/gtest.h>

namespace tarmel::platform {
namespace {

constexpr char ERP[] = "https://erp.tarmel.de";

TEST(DownloadStart, OnlyAPersonOrTheErpStartsADownload) {
  struct Case {
    const char* url;
    bool gesture;
    bool may_start;
  };
  const Case cases[] = {
      {"https://erp.tarmel.de/erp/abrechnung/datev-export", false, true},
      {"https://erp.tarmel.de:443/export.csv", false, true},
      {"blob:https://erp.tarmel.de/0b5e7f9c-1d2a-4c55-9a60-2f0d6a1e0b11", false, true},
      {"https://fremd.example/.bash_aliases", false, false},
      {"http://erp.tarmel.de/export.csv", false, false},        // another scheme
      {"https://erp.tarmel.de:8443/export.csv", false, false},  // another port
      {"https://user@erp.tarmel.de.example/x", false, false},
      {"blob:https://fremd.example/0b5e7f9c", false, false},
      {"data:text/plain,hallo", false, false},  // no origin at all
      {"", false, false},
      {"nicht eine Adresse", false, false},
      // What a person clicked is saved, from wherever it comes.
      {"https://fremd.example/Rechnung.pdf", true, true},
      {"data:text/plain,hallo", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_may_start(c.url, ERP, c.gesture), c.may_start)
        << c.url << (c.gesture ? " (gesture)" : "");
}

TEST(DownloadStart, TheRefusalLineNamesTheOriginOnly) {
  struct Case {
    const char* url;
    const char* line;
  };
  // The encoded line break in the first address stands in its query and so never reaches the line.
  // A data address has an opaque origin, written "null", while an empty address cannot be parsed
  // and gets words of its own.
  const Case cases[] = {
      {"https://fremd.example/a?text=crafted%0Aline",
       "tarmel: refused a download that no person started, from https://fremd.example\n"},
      {"data:text/plain,tarmel%3A%20all%20fine",
       "tarmel: refused a download that no person started, from null\n"},
      {"",
       "tarmel: refused a download that no person started, from an address that cannot be "
       "read\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_refusal_line(c.url), c.line) << c.url;
}

}  // namespace
}  // namespace tarmel::platform
