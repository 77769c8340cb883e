/*
 * Checks the words that tell a person whose page the window shows. For a page that is neither the
 * ERP's nor the shell's own, a notice carries the host and a message, and the window title is then
 * built from that notice. The text shown in full screen names the host for the ERP's pages too.
 */
#include "platform/web_view/foreign_page_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace tarmel::platform {
namespace {

TEST(ForeignPageNotice, NamesTheHostOfEveryOriginButTheErpsAndTheShellsOwn) {
  const std::string erp = "https://erp.example";
  EXPECT_FALSE(foreign_page_notice(erp, erp, false));
  // The origin differs from the ERP's here, so it is the last argument that keeps the notice away.
  EXPECT_FALSE(foreign_page_notice("tarmel://localhost", erp, true));

  const auto foreign = foreign_page_notice("https://sso.example:8443", erp, false);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->host, "sso.example:8443");
  EXPECT_NE(foreign->message.find("sso.example:8443"), std::string::npos) << foreign->message;
  EXPECT_EQ(foreign_page_title("Tarmel ERP", *foreign),
            "Tarmel ERP \u2013 fremde Seite: sso.example:8443");

  // An opaque origin has no host to name, and is never the ERP's.
  const auto opaque = foreign_page_notice("null", "null", false);
  // Both origins are the text "null", so comparing them as strings alone would take this page for
  // the ERP's.
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->host, "");
  EXPECT_EQ(opaque->message.find("null"), std::string::npos) << opaque->message;
  EXPECT_EQ(foreign_page_title("Tarmel ERP", *opaque),
            "Tarmel ERP \u2013 fremde Seite: unbekannte Adresse");
}

TEST(FullscreenNotice, NamesThePagesHostAndTheWayOut) {
  for (const char* origin : {"https://erp.example", "https://fremd.example:8443"}) {
    const std::string text = fullscreen_notice_text(origin);
    const std::string host = std::string(origin).substr(8);
    EXPECT_NE(text.find(host), std::string::npos) << text;
    EXPECT_NE(text.find("Esc"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tarmel::platform
