// Creates the web view of a new window: its engine context (the persistent profile, or an
// ephemeral one for a private window) with the downloads it starts, its user agent, what it
// does with the documents it receives, and its page-bridge plumbing.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/live_objects.h"
#include "platform/gtk/page_permissions.h"
#include "platform/gtk/web_view_driver.h"
#include "platform/web_view_hooks.h"
#include "platform/window_shell.h"

namespace tarmel::platform::gtk {

class WebViewFactory {
 public:
  // `identifier` names the profile folders inside the user's data and cache folders; every
  // engine context accepts `trusted` (if any) for its host. A load at `erp_origin` that cannot
  // reach the server shows the shell's own page about it. `notices` shows the notice of each
  // download that ended, and whether a window shows a foreign page; `questions` puts a page's
  // permission question to the person.
  WebViewFactory(std::string identifier, std::optional<TrustedCertificate> trusted,
                 std::string erp_origin, WindowNoticeSinks notices,
                 PermissionQuestionSink questions);
  ~WebViewFactory();
  WebViewFactory(const WebViewFactory&) = delete;
  WebViewFactory& operator=(const WebViewFactory&) = delete;

  // Hooks for every web view created afterwards. Set at most once, before the first.
  void set_hooks(WebViewHooks hooks);

  // A new, floating web view that has not started loading. The caller adds it to a window,
  // then loads `description.url`.
  WebKitWebView* create(const WindowDescription& description);

  // A new, floating web view for a pop-up that a page of `opener` asked for: it shares the
  // opener's engine context (and so its profile, cookies and session), web process and settings,
  // user agent included, and gets the page-bridge plumbing under `label`, by which the bridge
  // judges its calls. The engine loads it. The engine runs the opener's injected scripts in the
  // pop-up's pages, so their bridge metadata names the opener's labels.
  WebKitWebView* create_related(WebKitWebView* opener, const std::string& label);

  // `web_view` has gone with its window: the page bridge forgets it, and hears nothing more
  // of it (its label may belong to a new web view at once).
  void closed(WebKitWebView* web_view);

  // How many of the web views and engine contexts made here are still alive.
  std::size_t web_views_alive() const { return web_views_alive_.size(); }
  std::size_t web_contexts_alive() const { return contexts_alive_.size(); }

 private:
  void attach_to_page_bridge(WebKitWebView* web_view, const std::string& label, WebViewRole role);
  WebKitWebContext* persistent_context();
  WebKitWebContext* new_context(WebKitWebsiteDataManager* data_manager);
  void load_web_process_extension(WebKitWebContext* context);

  std::string identifier_;
  std::optional<TrustedCertificate> trusted_;
  std::string erp_origin_;
  std::optional<WebViewHooks> hooks_;
  WindowNoticeSinks notices_;
  Downloads downloads_;
  PagePermissionKeeper permissions_;
  WebKitWebContext* persistent_ = nullptr;
  // Looked up with the first context; empty when the extension was not found.
  std::optional<std::string> extension_folder_;
  LiveObjects web_views_alive_;
  LiveObjects contexts_alive_;
};

}  // namespace tarmel::platform::gtk
