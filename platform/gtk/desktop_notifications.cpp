/*
 * Carries a page's notification to the desktop over D-Bus and brings clicks and closings back.
 * WebKit's show-notification signal leads to an asynchronous Notify call, and the service's reply
 * holds the id under which the notification enters one process-wide map. From then on that id ties
 * both sides together: the service's signals are looked up by it, and the page's own closed signal
 * carries it as handler data. Whichever side closes first, the entry ends in forget. The map has
 * no lock, so all of this depends on running on one thread.
 */
#include "platform/gtk/desktop_notifications.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace tarmel::platform::gtk {
namespace {

constexpr char SERVICE[] = "org.freedesktop.Notifications";
constexpr char SERVICE_PATH[] = "/org/freedesktop/Notifications";
// The notification specification reserves this action key for a click on the notification itself
// rather than on a button.
constexpr char DEFAULT_ACTION[] = "default";
constexpr char DEFAULT_ACTION_LABEL[] = "Anzeigen";
// The service's own expiry.
constexpr gint32 SERVICE_EXPIRY = -1;

// A notification the desktop shows: the page's, and the web view that showed it (weak: the
// window may go first).
struct Shown {
  // A strong reference, taken in show and dropped in forget, so the object outlives the page's
  // interest while the desktop still shows it.
  WebKitNotification* notification = nullptr;
  GWeakRef web_view;
  // Kept so that forget can disconnect on_page_closed before it gives up the reference.
  gulong closed_handler = 0;
};

// The notifications on the desktop, by the service's id. Every call on the loop thread.
class DesktopNotifications {
 public:
  // The D-Bus callbacks get no user data and reach the state through here; the object is built on
  // first use.
  static DesktopNotifications& instance() {
    static DesktopNotifications notifications;
    return notifications;
  }

  void show(WebKitWebView* web_view, WebKitNotification* notification,
            const std::string& identifier) {
    GDBusConnection* bus = connection();
    if (!bus) return;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions travel as a flat list of key and label in turn, so these two strings make one
    // action.
    g_variant_builder_add(&actions, "s", DEFAULT_ACTION);
    g_variant_builder_add(&actions, "s", DEFAULT_ACTION_LABEL);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(identifier.c_str()));
    const char* application = g_get_application_name();
    // Lives on the heap until on_notified takes it over. The weak reference is initialised in
    // place because GLib records its address, so it must not be copied or moved afterwards.
    auto* pending = new std::pair<WebKitNotification*, GWeakRef>();
    pending->first = WEBKIT_NOTIFICATION(g_object_ref(notification));
    g_weak_ref_init(&pending->second, web_view);
    // The 0 means that no earlier notification is replaced, so each call gets an entry of its own.
    // g_variant_new consumes both builders, and the call takes the resulting floating variant, so
    // nothing is left to free here. A reply of another type than (u) arrives in on_notified as an
    // error.
    g_dbus_connection_call(
        bus, SERVICE, SERVICE_PATH, SERVICE, "Notify",
        g_variant_new("(susssasa{sv}i)", application ? application : identifier.c_str(), 0u,
                      identifier.c_str(), webkit_notification_get_title(notification),
                      webkit_notification_get_body(notification), &actions, &hints, SERVICE_EXPIRY),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, pending);
  }

 private:
  // Connects on the first notification and keeps the connection, so the two signal subscriptions
  // are made once. After a failure bus_ stays null and the next notification tries again.
  GDBusConnection* connection() {
    if (bus_) return bus_;
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      std::fprintf(stderr, "tarmel: a page's notification cannot be shown: %s\n", error->message);
      g_error_free(error);
      return nullptr;
    }
    g_dbus_connection_signal_subscribe(bus_, SERVICE, SERVICE, "ActionInvoked", SERVICE_PATH,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_action, nullptr,
                                       nullptr);
    g_dbus_connection_signal_subscribe(bus_, SERVICE, SERVICE, "NotificationClosed", SERVICE_PATH,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_service_closed,
                                       nullptr, nullptr);
    return bus_;
  }

  // Runs once per Notify call, on success or failure, and must settle what show handed over: on an
  // error it drops the notification's reference and clears the weak one, on success both pass into
  // a Shown entry.
  static void on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::pair<WebKitNotification*, GWeakRef>> pending(
        static_cast<std::pair<WebKitNotification*, GWeakRef>*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
      std::fprintf(stderr, "tarmel: the desktop did not show a page's notification: %s\n",
                   error->message);
      g_error_free(error);
      g_object_unref(pending->first);
      g_weak_ref_clear(&pending->second);
      return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    auto& shown = instance().shown_[id];
    shown = std::make_unique<Shown>();
    shown->notification = pending->first;
    // A weak reference cannot be moved, so the web view is held strongly for a moment while a new
    // weak reference is set up in the entry. If the view is already gone this yields null, and the
    // new reference simply starts out empty.
    GObject* web_view = G_OBJECT(g_weak_ref_get(&pending->second));
    g_weak_ref_clear(&pending->second);
    g_weak_ref_init(&shown->web_view, web_view);
    if (web_view) g_object_unref(web_view);
    // The page closed it, or left the document: off the desktop too.
    shown->closed_handler = g_signal_connect(shown->notification, "closed",
                                             G_CALLBACK(on_page_closed), GUINT_TO_POINTER(id));
  }

  // The service answers CloseNotification with its own NotificationClosed. With id 7, forget(7)
  // here removes the entry at once, and the later signal finds nothing under 7 and does nothing.
  static void on_page_closed(WebKitNotification*, gpointer id_pointer) {
    const guint32 id = GPOINTER_TO_UINT(id_pointer);
    if (GDBusConnection* bus = instance().bus_)
      g_dbus_connection_call(bus, SERVICE, SERVICE_PATH, SERVICE, "CloseNotification",
                             g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             nullptr, nullptr);
    instance().forget(id);
  }

  // The person clicked the notification: the window comes forward as after a click in it. A
  // window manager that keeps windows from taking the focus on their own compares the request's
  // time with the person's last action; on X11 the server's present time stands for the click,
  // which the notification service saw, not this program.
  static void bring_forward(GtkWindow* window) {
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    // Null while the window is not realised; the time then stays GDK_CURRENT_TIME, as it does on
    // other backends than X11.
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    if (shown && GDK_IS_X11_WINDOW(shown)) time = gdk_x11_get_server_time(shown);
#endif
    gtk_window_present_with_time(window, time);
  }

  static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
    guint32 id = 0;
    const gchar* action = nullptr;
    // The & makes action point into parameters, so it is valid only during this callback and is
    // not freed.
    g_variant_get(parameters, "(u&s)", &id, &action);
    // The service may also announce clicks on other programs' notifications; their ids are not in
    // the map and end here.
    auto found = instance().shown_.find(id);
    if (found == instance().shown_.end() || g_strcmp0(action, DEFAULT_ACTION) != 0) return;
    // The weak reference gives a strong one or null. Without a web view no window is raised, but
    // the notification is still told of the click.
    if (GObject* web_view = G_OBJECT(g_weak_ref_get(&found->second->web_view))) {
      GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
      if (GTK_IS_WINDOW(window)) bring_forward(GTK_WINDOW(window));
      g_object_unref(web_view);
    }
    webkit_notification_clicked(found->second->notification);
  }

  static void on_service_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    instance().forget(id);
  }

  // Harmless for an unknown id, which the second of two closings relies on. The entry leaves the
  // map first, then the handler is disconnected while the reference still keeps the notification
  // alive, and only then is that reference dropped.
  void forget(guint32 id) {
    auto found = shown_.find(id);
    if (found == shown_.end()) return;
    std::unique_ptr<Shown> shown = std::move(found->second);
    shown_.erase(found);
    g_signal_handler_disconnect(shown->notification, shown->closed_handler);
    g_object_unref(shown->notification);
    g_weak_ref_clear(&shown->web_view);
  }

  GDBusConnection* bus_ = nullptr;
  std::map<guint32, std::unique_ptr<Shown>> shown_;
};

struct Identifier {
  std::string value;
};

gboolean on_show_notification(WebKitWebView* web_view, WebKitNotification* notification,
                              gpointer identifier) {
  DesktopNotifications::instance().show(web_view, notification,
                                        static_cast<Identifier*>(identifier)->value);
  // TRUE marks the signal as handled, so WebKit's default notification does not appear as well.
  return TRUE;
}

}  // namespace

void show_notifications_on_desktop(WebKitWebView* web_view, const std::string& identifier) {
  // The handler owns its copy of the identifier; GLib runs the deleter when the handler is
  // disconnected or the web view goes.
  g_signal_connect_data(
      web_view, "show-notification", G_CALLBACK(on_show_notification), new Identifier{identifier},
      [](gpointer data, GClosure*) { delete static_cast<Identifier*>(data); }, GConnectFlags{});
}

}  // namespace tarmel::platform::gtk
