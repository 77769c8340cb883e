// The tray entry as a StatusNotifierItem on the session bus. It registers with
// org.kde.StatusNotifierWatcher whenever a watcher is on the bus, also one that appears later.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/icon.h"
#include "platform/window_shell.h"

namespace tarmel::platform::gtk {

class StatusNotifierItem {
 public:
  struct Callbacks {
    std::function<void(const TrayEvent&)> event;
    // Whether a watcher is on the bus; reported once at start and on every change.
    std::function<void(bool present)> watcher_presence;
  };

  // Exports the item on `connection` and starts watching for a watcher.
  StatusNotifierItem(GDBusConnection* connection, std::string id, std::string tooltip,
                     std::optional<Icon> icon, Callbacks callbacks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  bool exported() const { return registration_id_ != 0; }

 private:
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* property, GError**, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char*, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);

  void register_with_watcher();
  GVariant* icon_pixmaps() const;

  GDBusConnection* connection_;
  std::string id_;
  std::string tooltip_;
  std::optional<Icon> icon_;
  Callbacks callbacks_;
  std::string bus_name_;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
  guint registration_id_ = 0;
  guint own_name_id_ = 0;
  guint watch_id_ = 0;
};

}  // namespace tarmel::platform::gtk
