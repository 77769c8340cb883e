/*
 * Binds a controller to a WebKitGTK web view: the controller's requests become engine, GLib timer
 * and network monitor calls, and timer and network events go back to it. The driver hangs on the
 * web view as object data, so it is deleted with the view and `controller_of` can find it again.
 * The widget's "destroy" signal can come earlier than that, while references remain; from then on
 * loads, timers, network watching and notices are refused.
 */
#include "platform/gtk/web_view_driver.h"

#include <gio/gio.h>

#include <utility>

namespace tarmel::platform::gtk {
namespace {

constexpr char DRIVER_KEY[] = "tarmel-web-view-driver";

// Carries out a web view's controller's answers on WebKitGTK, and owns the controller.
class GtkWebViewDriver : public WebViewDriver {
 public:
  GtkWebViewDriver(WebKitWebView* web_view, const WebViewContext& labels, const WebViewHooks* hooks,
                   const std::string& erp_origin, WebViewRole role, WindowNoticeSinks notices)
      : web_view_(web_view),
        notices_(std::move(notices)),
        controller_(labels, hooks, erp_origin, this, role) {
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_destroy), this);
  }
  ~GtkWebViewDriver() override { stop(); }
  GtkWebViewDriver(const GtkWebViewDriver&) = delete;
  GtkWebViewDriver& operator=(const GtkWebViewDriver&) = delete;

  WebViewController& controller() { return controller_; }

  void load(const std::string& url) override {
    if (!destroyed_) webkit_web_view_load_uri(web_view_, url.c_str());
  }

  // The engine reports null until the view has a URI; the controller gets an empty string instead.
  std::string shown_url() const override {
    const char* uri = webkit_web_view_get_uri(web_view_);
    return uri ? uri : "";
  }

  double zoom_level() const override { return webkit_web_view_get_zoom_level(web_view_); }
  void set_zoom_level(double level) override { webkit_web_view_set_zoom_level(web_view_, level); }

  // The web process is the engine's only one that goes; a web view is never gone with it, so
  // loading the page again is all there is to do.
  void recreate_web_view(const std::string& url) override { load(url); }

  // At most one retry is pending, as a new request replaces the earlier one.
  void start_retry_timer(std::chrono::seconds delay) override {
    stop_retry_timer();
    if (destroyed_) return;
    retry_source_ = g_timeout_add_seconds(static_cast<guint>(delay.count()), on_retry_time, this);
  }

  void stop_retry_timer() override {
    if (retry_source_) g_source_remove(retry_source_);
    retry_source_ = 0;
  }

  // Repeated calls with the same value change nothing. The monitor is shared by the whole process
  // and outlives the driver, so the handler must be disconnected before the driver goes.
  void watch_network(bool on) override {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (on && !network_handler_ && !destroyed_)
      network_handler_ =
          g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), this);
    if (!on && network_handler_) {
      g_signal_handler_disconnect(monitor, network_handler_);
      network_handler_ = 0;
    }
  }

  void show_download_notice(const DownloadNoticeText& notice) override {
    if (notices_.download && !destroyed_) notices_.download(web_view_, notice);
  }

  void show_foreign_page_notice(const std::optional<ForeignPageNotice>& notice) override {
    if (notices_.foreign_page && !destroyed_) notices_.foreign_page(web_view_, notice);
  }

  // The engine tells each posted message's document apart itself: no id is read here.
  void read_document_id(std::uint64_t generation) override {
    // Answers within the call itself, with an empty id for the same generation.
    controller_.document_id_read(generation, std::string());
  }

 private:
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* driver = static_cast<GtkWebViewDriver*>(self);
    driver->stop();
    driver->destroyed_ = true;
  }

  static gboolean on_retry_time(gpointer self) {
    auto* driver = static_cast<GtkWebViewDriver*>(self);
    // Cleared before the controller runs: a retry it starts from here keeps its new id, and the
    // source now ending is not removed a second time.
    driver->retry_source_ = 0;
    driver->controller_.retry_due();
    return G_SOURCE_REMOVE;
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    // The signal also reports a lost network, which is not passed on.
    if (available) static_cast<GtkWebViewDriver*>(self)->controller_.network_available();
  }

  // Runs on "destroy" and again in the destructor; the second run finds both ids zero and does
  // nothing.
  void stop() {
    stop_retry_timer();
    watch_network(false);
  }

  WebKitWebView* web_view_;
  WindowNoticeSinks notices_;
  WebViewController controller_;
  bool destroyed_ = false;
  guint retry_source_ = 0;
  gulong network_handler_ = 0;
};

}  // namespace

void attach_web_view_controller(WebKitWebView* web_view, const WebViewContext& labels,
                                const WebViewHooks* hooks, const std::string& erp_origin,
                                WebViewRole role, WindowNoticeSinks notices) {
  auto* driver =
      new GtkWebViewDriver(web_view, labels, hooks, erp_origin, role, std::move(notices));
  // Attaching again to the same web view would delete the earlier driver, and with it the
  // controller others may still point to.
  g_object_set_data_full(G_OBJECT(web_view), DRIVER_KEY, driver,
                         [](gpointer data) { delete static_cast<GtkWebViewDriver*>(data); });
}

WebViewController* controller_of(WebKitWebView* web_view) {
  if (!web_view) return nullptr;
  auto* driver = static_cast<GtkWebViewDriver*>(g_object_get_data(G_OBJECT(web_view), DRIVER_KEY));
  return driver ? &driver->controller() : nullptr;
}

}  // namespace tarmel::platform::gtk
