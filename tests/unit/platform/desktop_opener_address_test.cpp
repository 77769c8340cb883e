#include "platform/desktop_opener_address.h"

#include <gtest/gtest.h>

#include "support/url/url.h"

namespace tarmel::platform {
namespace {

// Addresses as a page writes them, read by the URL parser as the opener command reads them.
TEST(DesktopOpenerAddress, MailAddressesLoseTheirAttachmentsAndNothingElse) {
  struct Case {
    const char* asked;
    const char* opened;
  };
  const Case cases[] = {
      {"mailto:info@tarmel.de?subject=Rechnung&attach=/home/user/.ssh/id_rsa"
       "&attachment=file:///etc/passwd",
       "mailto:info@tarmel.de?subject=Rechnung"},
      {"mailto:a@b.de?ATTACH=/x&Attachment=/y&body=Hallo", "mailto:a@b.de?body=Hallo"},
      {"MAILTO:a@b.de?attach=/x", "mailto:a@b.de"},
      {"mailto:a@b.de?%61ttach=/x&%41TTACHMENT=/y&cc=c@d.de", "mailto:a@b.de?cc=c@d.de"},
      {"mailto:a@b.de?attach", "mailto:a@b.de"},
      {"mailto:a@b.de?attach=1&attach=2", "mailto:a@b.de"},
      {"mailto:?to=a@b.de&attach=/x", "mailto:?to=a@b.de"},
      {"mailto:a@b.de?subject=x&attach=/y#attach=z", "mailto:a@b.de?subject=x#attach=z"},
      // Fields that only mention the word, and addresses of other kinds, are handed on.
      {"mailto:a@b.de?body=attach%3D/x&subject=attachment",
       "mailto:a@b.de?body=attach%3D/x&subject=attachment"},
      {"mailto:a@b.de?attachments=/x", "mailto:a@b.de?attachments=/x"},
      {"mailto:a@b.de", "mailto:a@b.de"},
      {"https://tarmel.de/hilfe?attach=/x", "https://tarmel.de/hilfe?attach=/x"},
      {"tel:+49301234?attach=/x", "tel:+49301234?attach=/x"},
  };
  for (const Case& c : cases) {
    auto url = url::parse(c.asked);
    ASSERT_TRUE(url) << c.asked;
    EXPECT_EQ(address_for_desktop_opener(url->href()), c.opened) << c.asked;
  }
}

}  // namespace
}  // namespace tarmel::platform
