// Pages' requests for the camera, the microphone, notifications, the clipboard and the device
// list on WebKitGTK: judged by the toolkit-free rule (platform/web_view/page_permission_rule.h),
// answered from the remembered answers (platform/web_view/page_permission_memory.h) or put to the
// person as a question in the page's window. The Permissions API and the engine's notification
// permissions report the same remembered answers.
//
// The lasting profile's answers are kept in a file in its data folder; a private window's are
// kept with its engine context, and so go with the window.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/permission_question.h"

namespace tarmel::platform::gtk {

// Puts `question` to the person in the window of `web_view`; `answered` is dropped unanswered
// when no window shows the web view.
using PermissionQuestionSink =
    std::function<void(WebKitWebView*, const std::string& question, PermissionAnswered answered)>;

class PagePermissionKeeper {
 public:
  PagePermissionKeeper(std::string erp_origin, PermissionQuestionSink ask);
  PagePermissionKeeper(const PagePermissionKeeper&) = delete;
  PagePermissionKeeper& operator=(const PagePermissionKeeper&) = delete;

  // The lasting profile's `context`: its answers are read from `file` now (a file that cannot
  // be read is reported on standard error and holds no answers) and written back after each
  // answer.
  void keep_lasting(WebKitWebContext* context, std::string file);
  // A private window's `context`: its answers live as long as it does.
  void keep_private(WebKitWebContext* context);
  // The requests and permission queries of `web_view`'s pages go by its context's answers.
  void watch(WebKitWebView* web_view);

 private:
  static gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_query_permission_state(WebKitWebView* web_view,
                                            WebKitPermissionStateQuery* query, gpointer self);
  static void on_initialize_notification_permissions(WebKitWebContext* context, gpointer self);

  std::string erp_origin_;
  PermissionQuestionSink ask_;
};

}  // namespace tarmel::platform::gtk
