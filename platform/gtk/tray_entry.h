// The shell's tray entry: a StatusNotifierItem while a watcher is on the session bus, and
// an XEmbed status icon while none is. Neither being shown anywhere is no failure.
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

 private:
  void show_status_icon(bool visible);

  std::string tooltip_;
  std::optional<Icon> icon_;
  std::function<void(const TrayEvent&)> on_event_;
  std::unique_ptr<StatusIcon> status_icon_;
  std::unique_ptr<StatusNotifierItem> notifier_item_;
};

}  // namespace tarmel::platform::gtk
