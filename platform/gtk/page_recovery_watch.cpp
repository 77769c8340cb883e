#include "platform/gtk/page_recovery_watch.h"

#include <gio/gio.h>

#include <utility>

#include "platform/gtk/page_bridge_plumbing.h"
#include "platform/page_recovery.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char WATCH_KEY[] = "tarmel-page-recovery";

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

ProcessEnd process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return ProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ProcessEnd::ExceededMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return ProcessEnd::EndedByShell;
}

class PageRecoveryWatch {
 public:
  PageRecoveryWatch(WebKitWebView* web_view, std::string erp_origin)
      : web_view_(web_view), erp_origin_(std::move(erp_origin)) {
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_destroy), this);
  }
  ~PageRecoveryWatch() { stop_retrying(); }
  PageRecoveryWatch(const PageRecoveryWatch&) = delete;
  PageRecoveryWatch& operator=(const PageRecoveryWatch&) = delete;

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self) {
    static_cast<PageRecoveryWatch*>(self)->web_process_ended(process_end(reason));
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                                 GError* error, gpointer self) {
    auto* watch = static_cast<PageRecoveryWatch*>(self);
    return watch->load_failed(failing_uri ? failing_uri : "",
                              LoadFailure{failure_kind(error), error->message});
  }

  static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(web_view);
    // Another page than the one about the unreachable ERP: nothing is to be tried again.
    if (!uri || !is_unreachable_page(uri)) static_cast<PageRecoveryWatch*>(self)->stop_retrying();
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* watch = static_cast<PageRecoveryWatch*>(self);
    watch->stop_retrying();
    watch->destroyed_ = true;
  }

  static gboolean on_retry_time(gpointer self) {
    auto* watch = static_cast<PageRecoveryWatch*>(self);
    watch->retry_source_ = 0;
    watch->retry();
    return G_SOURCE_REMOVE;
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    if (available) static_cast<PageRecoveryWatch*>(self)->retry();
  }

  void web_process_ended(ProcessEnd reason) {
    if (destroyed_) return;
    const char* uri = webkit_web_view_get_uri(web_view_);
    switch (crashes_.web_process_ended(reason, RecoveryClock::now())) {
      case CrashLoopGuard::Action::None:
        return;
      case CrashLoopGuard::Action::Reload:
        if (uri) load_own_uri(web_view_, uri);
        return;
      case CrashLoopGuard::Action::ShowCrashPage:
        stop_retrying();
        load_own_uri(web_view_, crashed_page_address(uri ? uri : "").c_str());
        return;
    }
  }

  // Shows the shell's page in place of the engine's when the ERP could not be reached.
  gboolean load_failed(const std::string& failing_uri, const LoadFailure& failure) {
    if (destroyed_) return FALSE;
    auto page = unreachable_page_address(erp_origin_, failing_uri, failure);
    if (!page) return FALSE;
    stop_retrying();
    retry_url_ = failing_uri;
    retry_source_ =
        g_timeout_add_seconds(static_cast<guint>(ERP_RETRY_INTERVAL.count()), on_retry_time, this);
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(on_network_changed), this);
    load_own_uri(web_view_, page->c_str());
    return TRUE;
  }

  void retry() {
    std::string target = std::move(retry_url_);
    stop_retrying();
    if (!target.empty() && !destroyed_) load_own_uri(web_view_, target.c_str());
  }

  void stop_retrying() {
    retry_url_.clear();
    if (retry_source_) g_source_remove(retry_source_);
    retry_source_ = 0;
    if (network_handler_)
      g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    network_handler_ = 0;
  }

  WebKitWebView* web_view_;
  std::string erp_origin_;
  CrashLoopGuard crashes_;
  bool destroyed_ = false;
  std::string retry_url_;  // the ERP address to try again; empty when none
  guint retry_source_ = 0;
  gulong network_handler_ = 0;
};

}  // namespace

void watch_page_recovery(WebKitWebView* web_view, std::string erp_origin) {
  auto* watch = new PageRecoveryWatch(web_view, std::move(erp_origin));
  g_object_set_data_full(G_OBJECT(web_view), WATCH_KEY, watch,
                         [](gpointer data) { delete static_cast<PageRecoveryWatch*>(data); });
}

}  // namespace tarmel::platform::gtk
