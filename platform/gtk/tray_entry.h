// The shell's tray entry: a StatusNotifierItem while a watcher is on the session bus, and
// an XEmbed status icon while none is. Neither being shown anywhere is no failure. The entry
// appears once the session bus is connected, which happens in the background.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/tray_status_icon.h"
#include "platform/gtk/tray_status_notifier.h"

namespace tarmel::platform::gtk {

class TrayEntry {
 public:
  TrayEntry(std::string id, std::string tooltip, std::optional<Icon> icon,
            std::function<void(const TrayEvent&)> on_event);
  ~TrayEntry();
  TrayEntry(const TrayEntry&) = delete;
  TrayEntry& operator=(const TrayEntry&) = delete;

 private:
  static void on_bus_ready(GObject* source, GAsyncResult* result, gpointer self);
  // Puts the entry on the session bus, or shows the status icon when there is no bus.
  void show_on(GDBusConnection* bus);
  void show_status_icon(bool visible);

  std::string id_;
  std::string tooltip_;
  std::optional<Icon> icon_;
  std::string icon_name_;  // the installed theme icon; empty when not installed
  std::function<void(const TrayEvent&)> on_event_;
  std::unique_ptr<StatusIcon> status_icon_;
  std::unique_ptr<StatusNotifierItem> notifier_item_;
  GCancellable* connecting_;
};

}  // namespace tarmel::platform::gtk
