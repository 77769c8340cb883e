// The tray entry as an XEmbed status icon, for desktops without a StatusNotifierWatcher.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/icon.h"
#include "platform/window_shell.h"

namespace tarmel::platform::gtk {

class StatusIcon {
 public:
  StatusIcon(const std::string& tooltip, const std::optional<Icon>& icon,
             std::function<void(const TrayEvent&)> on_event);
  ~StatusIcon();
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  void set_visible(bool visible);

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);

  GObject* icon_ = nullptr;
  std::function<void(const TrayEvent&)> on_event_;
};

}  // namespace tarmel::platform::gtk
