#include "platform/gtk/page_recovery_watch.h"

#include <gio/gio.h>

#include "platform/gtk/web_view_driver.h"

namespace tarmel::platform::gtk {
namespace {

struct IoErrorKind {
  GIOErrorEnum code;
  LoadFailureKind kind;
};

constexpr IoErrorKind IO_ERROR_KINDS[] = {
    {G_IO_ERROR_CANCELLED, LoadFailureKind::Cancelled},
    {G_IO_ERROR_CONNECTION_REFUSED, LoadFailureKind::Refused},
    {G_IO_ERROR_TIMED_OUT, LoadFailureKind::TimedOut},
    {G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailureKind::NetworkDown},
    {G_IO_ERROR_HOST_UNREACHABLE, LoadFailureKind::NetworkDown},
    {G_IO_ERROR_CONNECTION_CLOSED, LoadFailureKind::ConnectionLost},
    {G_IO_ERROR_BROKEN_PIPE, LoadFailureKind::ConnectionLost},
};

struct CertificateKind {
  GTlsCertificateFlags flags;
  LoadFailureKind kind;
};

// The certificate's faults, the computer's clock (the usual culprit) first; any other fault
// (an unknown issuer, an insecure algorithm) is an untrusted certificate.
constexpr CertificateKind CERTIFICATE_KINDS[] = {
    {static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED),
     LoadFailureKind::CertificateExpired},
    {G_TLS_CERTIFICATE_BAD_IDENTITY, LoadFailureKind::CertificateWrongHost},
    {G_TLS_CERTIFICATE_REVOKED, LoadFailureKind::CertificateRevoked},
};

LoadFailureKind certificate_kind(GTlsCertificateFlags errors) {
  for (const CertificateKind& entry : CERTIFICATE_KINDS)
    if (errors & entry.flags) return entry.kind;
  return LoadFailureKind::CertificateInvalid;
}

LoadFailureKind failure_kind(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return LoadFailureKind::Cancelled;
  // A navigation whose answer becomes a download ends with the policy error
  // FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE. An HTTP error status is no failure at all: the
  // server's page loads as any other.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR)
    return LoadFailureKind::Interrupted;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureKind::HostNotFound;
  if (error->domain == G_IO_ERROR) {
    for (const IoErrorKind& entry : IO_ERROR_KINDS) {
      if (error->code == entry.code) return entry.kind;
    }
  }
  return LoadFailureKind::OtherFailure;
}

ProcessGone process_gone(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return ProcessGone::RendererCrashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ProcessGone::RendererExceededMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return ProcessGone::EndedByShell;
}

void on_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (WebViewController* controller = controller_of(web_view))
    controller->process_gone(process_gone(reason));
}

gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent, const char* failing_uri,
                        GError* error, gpointer) {
  WebViewController* controller = controller_of(web_view);
  return controller && controller->load_failed(failing_uri ? failing_uri : "",
                                               LoadFailure{failure_kind(error), error->message});
}

// The server's certificate was refused: TRUE once the shell's page about it is loading, which
// keeps the engine from going on to load-failed; FALSE leaves the engine's handling.
gboolean on_load_failed_with_tls_errors(WebKitWebView* web_view, const char* failing_uri,
                                        GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
  WebViewController* controller = controller_of(web_view);
  return controller && controller->load_failed(failing_uri ? failing_uri : "",
                                               LoadFailure{certificate_kind(errors), {}});
}

}  // namespace

void watch_page_recovery(WebKitWebView* web_view) {
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
  g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(web_view, "load-failed-with-tls-errors",
                   G_CALLBACK(on_load_failed_with_tls_errors), nullptr);
}

}  // namespace tarmel::platform::gtk
