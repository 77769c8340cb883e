#include "platform/web_view/popup_admission.h"

#include <gtest/gtest.h>

namespace tarmel::platform {
namespace {

constexpr char ERP[] = "https://erp.tarmel.de";
constexpr char FOREIGN[] = "https://fremd.example";
constexpr char BLOB[] = "blob:https://erp.tarmel.de/0b5e7f9c-1d2a-4c55-9a60-2f0d6a1e0b11";
constexpr char FOREIGN_BLOB[] = "blob:https://fremd.example/0b5e7f9c-1d2a-4c55-9a60-2f0d6a1e0b11";

TEST(PopupAdmission, ErpPagesOpenBlankBlobAndScriptOpenedWindowsOthersOnlyClickedWebPages) {
  struct Case {
    const char* requested;
    const char* opener;
    bool gesture;
    const char* origin;  // of the opened window; nullptr: refused
    bool keeps_opener = false;
  };
  const Case cases[] = {
      // The ERP: a blank window to write into takes the ERP's origin, with or without a click.
      {"", ERP, false, ERP, true},
      {"about:blank", ERP, true, ERP, true},
      {BLOB, ERP, false, ERP, true},
      {"https://erp.tarmel.de/erp/beleg/4711", ERP, false, ERP, true},
      {"https://hilfe.example/handbuch", ERP, false, "https://hilfe.example", true},
      // Someone else's blob is not the ERP's, whoever asks.
      {FOREIGN_BLOB, ERP, true, nullptr},
      {"blob:null/0b5e7f9c", ERP, false, nullptr},
      // Never a document without an origin of its own, a file or the shell's protocols.
      {"data:application/pdf;base64,JVBERi0=", ERP, true, nullptr},
      {"file:///etc/hosts", ERP, true, nullptr},
      {"tarmel://localhost/", ERP, true, nullptr},
      {"ipc://localhost/x", ERP, true, nullptr},
      {"about:srcdoc", ERP, true, nullptr},
      {"javascript:alert(1)", ERP, true, nullptr},
      {"nicht eine Adresse", ERP, true, nullptr},
      // A foreign page: a web page a person clicked for, nothing else, and never related to it.
      {"https://fremd.example/angebot", FOREIGN, true, FOREIGN},
      {"https://erp.tarmel.de/erp", FOREIGN, true, ERP},
      {"https://fremd.example/angebot", FOREIGN, false, nullptr},
      {"https://erp.tarmel.de/erp", FOREIGN, false, nullptr},
      {"", FOREIGN, true, nullptr},
      {"about:blank", FOREIGN, true, nullptr},
      {FOREIGN_BLOB, FOREIGN, true, nullptr},
      {BLOB, FOREIGN, true, nullptr},
      // Origins that only look like the ERP's.
      {"", "http://erp.tarmel.de", false, nullptr},
      {"", "https://erp.tarmel.de:8443", false, nullptr},
      {"", "https://erp.tarmel.de.example", false, nullptr},
      {"", "null", false, nullptr},
      {"https://erp.tarmel.de/erp", "null", false, nullptr},
  };
  for (const auto& c : cases) {
    const PopupAdmission admission = admit_popup({c.requested, c.opener, c.gesture}, ERP);
    const std::string what =
        std::string(c.requested) + " from " + c.opener + (c.gesture ? " (gesture)" : "");
    EXPECT_EQ(admission.open, c.origin != nullptr) << what;
    EXPECT_EQ(admission.origin, c.origin ? c.origin : "") << what;
    EXPECT_EQ(admission.keeps_opener, c.keeps_opener) << what;
    // A refusal always writes its one line; an opened window none.
    EXPECT_EQ(admission.refusal_line.empty(), admission.open) << what;
  }
}

TEST(PopupAdmission, TheRefusalLineNamesWhatWasRefusedAndTheOpenersOriginOnly) {
  struct Case {
    const char* requested;
    const char* opener;
    bool gesture;
    const char* line;
  };
  const Case cases[] = {
      {"about:blank", FOREIGN, true,
       "tarmel: refused a blank new window that a page of https://fremd.example asked for\n"},
      {FOREIGN_BLOB, FOREIGN, true,
       "tarmel: refused a new window on a blob: address of https://fremd.example that a page of "
       "https://fremd.example asked for\n"},
      {"https://fremd.example/a?text=crafted%0Aline", FOREIGN, false,
       "tarmel: refused a new window that a script opened without a person's click or key that "
       "a page of https://fremd.example asked for\n"},
      {"file:///etc/hosts", ERP, true,
       "tarmel: refused a new window for an address that is not a web page that a page of "
       "https://erp.tarmel.de asked for\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(admit_popup({c.requested, c.opener, c.gesture}, ERP).refusal_line, c.line)
        << c.requested;
}

TEST(PopupAdmission, ABlankDocumentHasTheOriginItInheritedAndNoneWithoutOne) {
  struct Case {
    const char* document;
    const char* inherited;
    const char* origin;
  };
  const Case cases[] = {
      {"about:blank", ERP, ERP},
      {"", ERP, ERP},
      {"about:blank", "", "null"},
      // A document with an address of its own has that address's origin, whatever was
      // inherited before it.
      {"https://fremd.example/x", ERP, FOREIGN},
      {BLOB, "", ERP},
      {"data:text/html,<p>x</p>", ERP, "null"},
      {"about:srcdoc", ERP, "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(document_origin(c.document, c.inherited), c.origin) << c.document;
}

}  // namespace
}  // namespace tarmel::platform
