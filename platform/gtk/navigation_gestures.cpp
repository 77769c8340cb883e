#include "platform/gtk/navigation_gestures.h"

#include <cstddef>
#include <deque>
#include <string>

namespace tarmel::platform::gtk {
namespace {

constexpr char GESTURES_KEY[] = "tarmel-navigation-gestures";
// How many navigations a web view remembers: enough for a click's redirects and the downloads
// of a page that starts several at once, and a bound for a page that navigates without end.
constexpr std::size_t REMEMBERED_NAVIGATIONS = 32;

struct NoteOfNavigation {
  std::string uri;
  bool gesture = false;
};

using Notes = std::deque<NoteOfNavigation>;

Notes* notes_of(WebKitWebView* web_view) {
  return static_cast<Notes*>(g_object_get_data(G_OBJECT(web_view), GESTURES_KEY));
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  Notes* notes = notes_of(web_view);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!notes || !uri) return FALSE;
  notes->push_back({uri, webkit_navigation_action_is_user_gesture(action) != FALSE});
  if (notes->size() > REMEMBERED_NAVIGATIONS) notes->pop_front();
  return FALSE;  // noted only; the decision is another handler's
}

}  // namespace

void remember_navigation_gestures(WebKitWebView* web_view) {
  g_object_set_data_full(G_OBJECT(web_view), GESTURES_KEY, new Notes,
                         [](gpointer notes) { delete static_cast<Notes*>(notes); });
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

bool started_by_gesture(WebKitWebView* web_view, const char* uri) {
  const Notes* notes = web_view && uri ? notes_of(web_view) : nullptr;
  if (!notes) return false;
  for (auto note = notes->rbegin(); note != notes->rend(); ++note)
    if (note->uri == uri) return note->gesture;
  return false;
}

}  // namespace tarmel::platform::gtk
