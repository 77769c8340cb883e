#include "platform/win32/engine_event_values.h"

#include <string>

namespace tarmel::platform::win32 {
namespace {

struct ErrorStatusRow {
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  LoadFailureKind kind;
  const char* name;  // the runtime's name of the status
};

// Every status of the pinned SDK; a later one is an OtherFailure under its number. Only the
// statuses of reaching no server bring the shell's page about an unreachable ERP; the reference
// names them: the host name not resolved, cannot connect, timed out, the connection lost or
// reset, the server unreachable.
constexpr ErrorStatusRow ERROR_STATUSES[] = {
    {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, LoadFailureKind::OtherFailure, "UNKNOWN"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT,
     LoadFailureKind::CertificateWrongHost, "CERTIFICATE_COMMON_NAME_IS_INCORRECT"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, LoadFailureKind::CertificateExpired,
     "CERTIFICATE_EXPIRED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS,
     LoadFailureKind::CertificateInvalid, "CLIENT_CERTIFICATE_CONTAINS_ERRORS"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, LoadFailureKind::CertificateRevoked,
     "CERTIFICATE_REVOKED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, LoadFailureKind::CertificateInvalid,
     "CERTIFICATE_IS_INVALID"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, LoadFailureKind::NetworkDown,
     "SERVER_UNREACHABLE"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, LoadFailureKind::TimedOut, "TIMEOUT"},
    // "the server returned an invalid or unrecognized response": it answered.
    {COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE,
     LoadFailureKind::ServerAnswered, "ERROR_HTTP_INVALID_SERVER_RESPONSE"},
    // What the page's window.stop() gives ("HttpStatusCode may contain a success code like 200,
    // but IsSuccess will be FALSE and WebErrorStatus will be ..._CONNECTION_ABORTED").
    {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, LoadFailureKind::Cancelled,
     "CONNECTION_ABORTED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, LoadFailureKind::ConnectionLost,
     "CONNECTION_RESET"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, LoadFailureKind::NetworkDown, "DISCONNECTED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, LoadFailureKind::Refused, "CANNOT_CONNECT"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, LoadFailureKind::HostNotFound,
     "HOST_NAME_NOT_RESOLVED"},
    // A newer navigation, Stop, or a handler's Cancel: nothing failed to be reached.
    {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, LoadFailureKind::Cancelled,
     "OPERATION_CANCELED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, LoadFailureKind::OtherFailure,
     "REDIRECT_FAILED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, LoadFailureKind::OtherFailure,
     "UNEXPECTED_ERROR"},
    // "user is prompted with a login, waiting on user action": the server or the proxy asks
    // for a login, and the prompt must stay.
    {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED,
     LoadFailureKind::ServerAnswered, "VALID_AUTHENTICATION_CREDENTIALS_REQUIRED"},
    {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED,
     LoadFailureKind::ServerAnswered, "VALID_PROXY_AUTHENTICATION_REQUIRED"},
};

}  // namespace

LoadFailure load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  LoadFailure failure{LoadFailureKind::OtherFailure,
                      "WebErrorStatus " + std::to_string(static_cast<int>(status))};
  for (const ErrorStatusRow& row : ERROR_STATUSES)
    if (row.status == status) failure = LoadFailure{row.kind, row.name};
  // HttpStatusCode is 0 when "the navigation failed before a response was received"; any other
  // is the status a server answered with (an error page of its own, a stopped page).
  if (http_status != 0) {
    failure.kind = LoadFailureKind::ServerAnswered;
    failure.engine_message += ", HTTP " + std::to_string(http_status);
  }
  return failure;
}

std::optional<ProcessGone> process_gone_of(
    COREWEBVIEW2_PROCESS_FAILED_KIND kind,
    std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The web view is closed with it: only a new one shows a page again.
      return ProcessGone::BrowserProcessGone;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      // The runtime has put its own error page in place of the document.
      if (reason == COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY)
        return ProcessGone::RendererExceededMemory;
      return ProcessGone::RendererCrashed;
    default:
      return std::nullopt;
  }
}

std::optional<ZoomKey> zoom_key_of(UINT virtual_key) {
  switch (virtual_key) {
    case VK_OEM_PLUS:
    case VK_ADD:
      return ZoomKey::In;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      return ZoomKey::Out;
    case '0':
    case VK_NUMPAD0:
      return ZoomKey::Reset;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> key_name_of(UINT virtual_key) {
  if (virtual_key >= 'A' && virtual_key <= 'Z')
    return std::string(1, static_cast<char>(virtual_key - 'A' + 'a'));
  if (virtual_key >= VK_F1 && virtual_key <= VK_F24)
    return "F" + std::to_string(virtual_key - VK_F1 + 1);
  switch (virtual_key) {
    case VK_LEFT:
      return "Left";
    case VK_RIGHT:
      return "Right";
    case VK_RETURN:
      return "Return";
    case VK_ESCAPE:
      return "Escape";
    case VK_BROWSER_BACK:
      return "Back";
    case VK_BROWSER_FORWARD:
      return "Forward";
    default:
      return std::nullopt;
  }
}

}  // namespace tarmel::platform::win32
