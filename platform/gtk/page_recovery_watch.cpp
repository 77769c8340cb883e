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
};

LoadFailureKind failure_kind(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return LoadFailureKind::Cancelled;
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

}  // namespace

void watch_page_recovery(WebKitWebView* web_view) {
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
  g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

}  // namespace tarmel::platform::gtk
