#include "platform/gtk/page_permissions.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "platform/gtk/web_view_driver.h"
#include "platform/web_view/page_permission_memory.h"
#include "platform/web_view/page_permission_rule.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char ANSWERS_KEY[] = "tarmel-page-permission-answers";

// The answers kept with one engine context; `file` is empty for a private one.
struct ContextAnswers {
  PermissionMemory memory;
  std::string file;
};

ContextAnswers* answers_of(WebKitWebContext* context) {
  return static_cast<ContextAnswers*>(g_object_get_data(G_OBJECT(context), ANSWERS_KEY));
}

void keep_answers(WebKitWebContext* context, ContextAnswers* answers) {
  g_object_set_data_full(G_OBJECT(context), ANSWERS_KEY, answers,
                         [](gpointer data) { delete static_cast<ContextAnswers*>(data); });
}

std::string read_file(const std::string& file) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return {};
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// Writes the answers by GLib's replacing write (a new file renamed over the old), so a crash
// leaves the old answers or the new ones, never half a file.
void save(const ContextAnswers& answers) {
  if (answers.file.empty()) return;
  gchar* folder = g_path_get_dirname(answers.file.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  const std::string text = answers.memory.to_text();
  GError* error = nullptr;
  if (!g_file_set_contents(answers.file.c_str(), text.data(), static_cast<gssize>(text.size()),
                           &error)) {
    std::fprintf(stderr, "tarmel: cannot keep the answer to a page's question in %s: %s\n",
                 answers.file.c_str(), error->message);
    g_error_free(error);
  }
}

// What a request asks for; nothing for the requests the shell leaves to the engine (its
// default answer stands).
std::optional<PagePermissions> permissions_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Sharing the screen is none of the permissions pages may ask for: the engine's default
    // stands ("When a WebKitUserMediaPermissionRequest is not handled by the user, it is denied
    // by default").
    if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
    PagePermissions permissions;
    if (webkit_user_media_permission_is_for_video_device(media))
      permissions.add(PagePermission::Camera);
    if (webkit_user_media_permission_is_for_audio_device(media))
      permissions.add(PagePermission::Microphone);
    return permissions;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PagePermission::Notifications;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PagePermission::ClipboardRead;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PagePermission::DeviceList;
  return std::nullopt;
}

// The permission a Permissions API query names; nothing for the ones left to the engine.
std::optional<PagePermission> permission_of_query_name(std::string_view name) {
  if (name == "camera") return PagePermission::Camera;
  if (name == "microphone") return PagePermission::Microphone;
  if (name == "notifications") return PagePermission::Notifications;
  if (name == "clipboard-read") return PagePermission::ClipboardRead;
  return std::nullopt;
}

// The origin of the top-level document `web_view` shows (a blank pop-up's inherited one).
std::string shown_origin_of(WebKitWebView* web_view) {
  WebViewController* controller = controller_of(web_view);
  return controller ? controller->shown_origin() : std::string("null");
}

std::string serialised(WebKitSecurityOrigin* origin) {
  gchar* text = webkit_security_origin_to_string(origin);
  std::string out = text ? text : "null";
  g_free(text);
  return out;
}

GList* security_origins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const auto& origin : origins)
    list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
  return list;
}

void free_security_origins(GList* list) {
  g_list_free_full(list, [](gpointer origin) {
    webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin));
  });
}

// A request held while its question is open. A question dropped unanswered (its window went)
// drops the last reference, and the engine then denies the request.
struct HeldRequest {
  explicit HeldRequest(WebKitPermissionRequest* request)
      : request(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
  ~HeldRequest() { g_object_unref(request); }
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;
  WebKitPermissionRequest* request;
};

void carry_out(WebKitPermissionRequest* request, PermissionAnswer answer) {
  if (answer == PermissionAnswer::Allowed)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

}  // namespace

PagePermissionKeeper::PagePermissionKeeper(std::string erp_origin, PermissionQuestionSink ask)
    : erp_origin_(std::move(erp_origin)), ask_(std::move(ask)) {}

void PagePermissionKeeper::keep_lasting(WebKitWebContext* context, std::string file) {
  auto read = PermissionMemory::from_text(read_file(file), file);
  if (read.error_line) std::fputs(read.error_line->c_str(), stderr);
  keep_answers(context, new ContextAnswers{std::move(read.memory), std::move(file)});
  // A page may read Notification.permission before it ever asks: each new web process is
  // told the remembered answers first.
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), this);
}

void PagePermissionKeeper::keep_private(WebKitWebContext* context) {
  keep_answers(context, new ContextAnswers{});
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), this);
}

void PagePermissionKeeper::watch(WebKitWebView* web_view) {
  g_signal_connect(web_view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(web_view, "query-permission-state", G_CALLBACK(on_query_permission_state), this);
}

void PagePermissionKeeper::on_initialize_notification_permissions(WebKitWebContext* context,
                                                                  gpointer) {
  const ContextAnswers* answers = answers_of(context);
  if (!answers) return;
  GList* allowed = security_origins(
      answers->memory.origins_with(PagePermission::Notifications, PermissionAnswer::Allowed));
  GList* blocked = security_origins(
      answers->memory.origins_with(PagePermission::Notifications, PermissionAnswer::Blocked));
  webkit_web_context_initialize_notification_permissions(context, allowed, blocked);
  free_security_origins(allowed);
  free_security_origins(blocked);
}

// WebKitGTK does not say which frame asked: the request is judged as the top-level document's.
// The engine itself refuses notifications to frames of another origin, and the camera and the
// microphone to frames the page did not allow them to (`allow="camera"`).
gboolean PagePermissionKeeper::on_permission_request(WebKitWebView* web_view,
                                                     WebKitPermissionRequest* request,
                                                     gpointer self_pointer) {
  auto* self = static_cast<PagePermissionKeeper*>(self_pointer);
  const auto permissions = permissions_of(request);
  if (!permissions) return FALSE;
  WebViewController* controller = controller_of(web_view);
  if (!controller || !controller->permission_may_be_asked(std::nullopt, *permissions)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const std::string origin = controller->shown_origin();
  ContextAnswers* answers = answers_of(webkit_web_view_get_context(web_view));
  if (!answers) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  if (const auto remembered = answers->memory.answer(origin, *permissions)) {
    carry_out(request, *remembered);
    return TRUE;
  }
  auto held = std::make_shared<HeldRequest>(request);
  // The context outlives the question: the window's web view holds it.
  WebKitWebContext* context = webkit_web_view_get_context(web_view);
  self->ask_(web_view, permission_question(origin, *permissions),
             [held, context, origin, permissions = *permissions](bool allowed) {
               const auto answer = allowed ? PermissionAnswer::Allowed : PermissionAnswer::Blocked;
               if (ContextAnswers* kept = answers_of(context)) {
                 kept->memory.remember(origin, permissions, answer);
                 save(*kept);
               }
               carry_out(held->request, answer);
             });
  return TRUE;
}

gboolean PagePermissionKeeper::on_query_permission_state(WebKitWebView* web_view,
                                                         WebKitPermissionStateQuery* query,
                                                         gpointer self_pointer) {
  auto* self = static_cast<PagePermissionKeeper*>(self_pointer);
  const auto permission = permission_of_query_name(webkit_permission_state_query_get_name(query));
  if (!permission) return FALSE;
  const std::string origin = serialised(webkit_permission_state_query_get_security_origin(query));
  const std::string top = shown_origin_of(web_view);
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
  // A query is only a question about the state: a refused origin learns "denied" and no line is
  // written for it.
  if (judge_permission_request({origin, top}, *permission, self->erp_origin_).ask) {
    const ContextAnswers* answers = answers_of(webkit_web_view_get_context(web_view));
    const auto remembered = answers ? answers->memory.answer(origin, *permission) : std::nullopt;
    state = !remembered                                ? WEBKIT_PERMISSION_STATE_PROMPT
            : *remembered == PermissionAnswer::Allowed ? WEBKIT_PERMISSION_STATE_GRANTED
                                                       : WEBKIT_PERMISSION_STATE_DENIED;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

}  // namespace tarmel::platform::gtk
