#include "platform/gtk/web_view_factory.h"

#include <utility>

#include "platform/gtk/desktop_notifications.h"
#include "platform/gtk/document_handling.h"
#include "platform/gtk/page_bridge_plumbing.h"
#include "platform/gtk/page_recovery_watch.h"
#include "platform/gtk/posted_message_channel.h"
#include "platform/gtk/program_language.h"
#include "platform/gtk/web_process_extension_folder.h"
#include "platform/web_view/page_permission_memory.h"
#include "platform/web_view/popup_admission.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char COOKIE_FILE[] = "cookies.sqlite";

// The certificate is accepted for its one host, in every context, private ones included.
// Any other certificate error still fails the load. Only test builds pass one.
void trust_certificate(WebKitWebContext* context, const TrustedCertificate& trusted) {
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_file(trusted.certificate_file.c_str(), &error);
  if (!certificate) {
    g_warning("cannot read the trusted certificate: %s", error->message);
    g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, trusted.host.c_str());
  g_object_unref(certificate);
}

std::string user_folder(const char* base, const std::string& identifier) {
  gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

// The extension gives every document the host message function and tags each posted message
// with its document; without it the page bridge cannot hear posted messages at all.
void WebViewFactory::load_web_process_extension(WebKitWebContext* context) {
  if (!extension_folder_) {
    extension_folder_ = web_process_extension_folder(identifier_).value_or("");
    if (extension_folder_->empty())
      g_warning("the page bridge's web process extension %s is not installed beside the program",
                WEB_PROCESS_EXTENSION_FILE);
  }
  if (extension_folder_->empty()) return;
  webkit_web_context_set_web_extensions_directory(context, extension_folder_->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(EXTENSION_START_FORMAT, document_origin(erp_origin_, "").c_str(),
                             hooks_ ? hooks_->call_mark.c_str() : ""));
}

WebViewFactory::WebViewFactory(std::string identifier, std::optional<TrustedCertificate> trusted,
                               std::string erp_origin, WindowNoticeSinks notices,
                               PermissionQuestionSink questions)
    : identifier_(std::move(identifier)),
      trusted_(std::move(trusted)),
      erp_origin_(std::move(erp_origin)),
      notices_(std::move(notices)),
      permissions_(erp_origin_, std::move(questions)) {}

WebViewFactory::~WebViewFactory() {
  if (persistent_) g_object_unref(persistent_);
}

void WebViewFactory::set_hooks(WebViewHooks hooks) { hooks_ = std::move(hooks); }

WebKitWebContext* WebViewFactory::new_context(WebKitWebsiteDataManager* data_manager) {
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  if (hooks_) {
    register_protocols(context, &*hooks_);
    load_web_process_extension(context);
  }
  if (trusted_) trust_certificate(context, *trusted_);
  check_spelling_in_german(context);
  downloads_.watch(context);
  contexts_alive_.follow(context);
  return context;
}

// The profile of every non-private web view: data in $XDG_DATA_HOME/<identifier>, cache in
// the user cache folder, and cookies in an SQLite file there, so that a login survives a
// restart (the engine keeps cookies in memory unless told otherwise).
WebKitWebContext* WebViewFactory::persistent_context() {
  if (persistent_) return persistent_;
  std::string data = user_folder(g_get_user_data_dir(), identifier_);
  std::string cache = user_folder(g_get_user_cache_dir(), identifier_);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  std::string cookies = user_folder(data.c_str(), COOKIE_FILE);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  persistent_ = new_context(manager);
  g_object_unref(manager);
  permissions_.keep_lasting(persistent_, user_folder(data.c_str(), PERMISSION_MEMORY_FILE));
  return persistent_;
}

WebKitWebView* WebViewFactory::create(const WindowDescription& description) {
  WebKitWebContext* context = nullptr;
  if (description.private_browsing) {
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
    context = new_context(manager);
    g_object_unref(manager);
    permissions_.keep_private(context);
  } else {
    context = WEBKIT_WEB_CONTEXT(g_object_ref(persistent_context()));
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);

  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  webkit_settings_set_user_agent(settings, description.user_agent.c_str());
  enable_pdf_viewer(settings);
  // The camera, the microphone and the device list exist for pages only with media streams on;
  // every use of them is a permission request that the shell judges (page_permissions.h).
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Scripts may ask for windows without a click (a receipt once the sale is booked); the
  // engine's own pop-up rule would drop those silently. Which requests open a window is the
  // shell's decision, taken where the web view asks for each one (popup_admission.h).
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  download_what_is_not_shown(web_view);
  permissions_.watch(web_view);
  show_notifications_on_desktop(web_view, identifier_);
  attach_to_page_bridge(web_view, description.label, WebViewRole{});
  web_views_alive_.follow(web_view);
  return web_view;
}

WebKitWebView* WebViewFactory::create_related(WebKitWebView* opener, const std::string& label) {
  // A content manager of its own, so that the page-bridge plumbing adds nothing to the
  // opener's: the engine gives the pop-up's pages the opener's scripts whatever is set here.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                                "settings", webkit_web_view_get_settings(opener),
                                                "user-content-manager", content, nullptr));
  g_object_unref(content);
  download_what_is_not_shown(web_view);
  permissions_.watch(web_view);
  show_notifications_on_desktop(web_view, identifier_);
  attach_to_page_bridge(web_view, label, WebViewRole{true, false});
  web_views_alive_.follow(web_view);
  return web_view;
}

void WebViewFactory::closed(WebKitWebView* web_view) { detach_page_bridge(web_view); }

// The web view's controller decides its navigations, documents, recovery, downloads and zoom;
// the page bridge's plumbing and the recovery watch hand it the engine's events.
void WebViewFactory::attach_to_page_bridge(WebKitWebView* web_view, const std::string& label,
                                           WebViewRole role) {
  attach_web_view_controller(web_view, WebViewContext{label, label}, hooks_ ? &*hooks_ : nullptr,
                             erp_origin_, role, notices_);
  attach_page_bridge(web_view, hooks_ ? &*hooks_ : nullptr);
  watch_page_recovery(web_view);
}

}  // namespace tarmel::platform::gtk
