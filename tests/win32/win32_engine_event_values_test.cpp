// How the shell reads a failed navigation's completion, row by row as the runtime's reference
// describes each case, and which page of the shell (if any) follows from it.
#include <gtest/gtest.h>

#include <string>

#include "platform/web_view/page_recovery.h"
#include "platform/win32/engine_event_values.h"

namespace tarmel::platform::win32 {
namespace {

constexpr char ERP[] = "https://erp.example";
constexpr char FAILED[] = "https://erp.example/erp/rezepte";

enum class Follows { EnginesOwn, UnreachablePage, CertificatePage };

Follows what_follows(const LoadFailure& failure) {
  if (certificate_page_address(FAILED, failure)) return Follows::CertificatePage;
  if (unreachable_page_address(ERP, FAILED, failure)) return Follows::UnreachablePage;
  return Follows::EnginesOwn;
}

TEST(NavigationCompleted, OnlyANavigationNoServerAnsweredIsUnreachable) {
  struct Case {
    const char* name;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int http_status;  // HttpStatusCode
    Follows follows;
  };
  const Case cases[] = {
      // "404 if a page was not found": the server's own error page stays.
      {"error page 404", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404, Follows::EnginesOwn},
      {"error page 500", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 500, Follows::EnginesOwn},
      // "user is prompted with a login, waiting on user action", with or without a status.
      {"login prompt", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, 401,
       Follows::EnginesOwn},
      {"login prompt, no status",
       COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, 0,
       Follows::EnginesOwn},
      {"proxy login", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, 0,
       Follows::EnginesOwn},
      // window.stop(): "a success code like 200 ... WebErrorStatus will be CONNECTION_ABORTED".
      {"stopped", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200, Follows::EnginesOwn},
      {"stopped, no status", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 0,
       Follows::EnginesOwn},
      {"cancelled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0, Follows::EnginesOwn},
      // A link whose answer is a download ends before DownloadStarting, unsuccessfully.
      {"became a download", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200,
       Follows::EnginesOwn},
      {"invalid response", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, 0,
       Follows::EnginesOwn},
      {"unknown, no status", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0, Follows::EnginesOwn},
      // No server answered.
      {"host not found", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0,
       Follows::UnreachablePage},
      {"cannot connect", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, Follows::UnreachablePage},
      {"timed out", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 0, Follows::UnreachablePage},
      {"disconnected", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0, Follows::UnreachablePage},
      {"server unreachable", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, 0,
       Follows::UnreachablePage},
      {"connection reset", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, 0,
       Follows::UnreachablePage},
      // A reset after the server's status line: it answered.
      {"connection reset, status", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, 200,
       Follows::EnginesOwn},
      // The server's certificate.
      {"certificate expired", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 0,
       Follows::CertificatePage},
      {"certificate for another name",
       COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, 0,
       Follows::CertificatePage},
      {"certificate revoked", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, 0,
       Follows::CertificatePage},
      {"certificate invalid", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, 0,
       Follows::CertificatePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(what_follows(load_failure_of(c.status, c.http_status)), c.follows);
  }
}

TEST(NavigationCompleted, TheEnginesTextNamesTheStatusAndTheServersAnswer) {
  EXPECT_EQ(load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, 0).engine_message,
            "CONNECTION_RESET");
  EXPECT_EQ(load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404).engine_message,
            "UNKNOWN, HTTP 404");
  EXPECT_EQ(load_failure_of(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(99), 0).engine_message,
            "WebErrorStatus 99");
}

TEST(NavigationCompleted, TheCertificatePageNamesTheFault) {
  EXPECT_EQ(
      certificate_reason(load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 0)),
      "Das Sicherheitszertifikat des Servers ist abgelaufen oder noch nicht gültig.");
  EXPECT_EQ(certificate_reason(load_failure_of(
                COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, 0)),
            "Das Sicherheitszertifikat des Servers gilt nicht für diese Adresse.");
}

}  // namespace
}  // namespace tarmel::platform::win32
