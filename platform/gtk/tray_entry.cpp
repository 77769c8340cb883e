#include "platform/gtk/tray_entry.h"

#include <utility>

namespace tarmel::platform::gtk {

TrayEntry::TrayEntry(std::string id, std::string tooltip, std::optional<Icon> icon,
                     std::function<void(const TrayEvent&)> on_event)
    : tooltip_(std::move(tooltip)), icon_(std::move(icon)), on_event_(std::move(on_event)) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    StatusNotifierItem::Callbacks callbacks{
        on_event_, [this](bool watcher_present) { show_status_icon(!watcher_present); }};
    notifier_item_ =
        std::make_unique<StatusNotifierItem>(bus, std::move(id), tooltip_, icon_, callbacks);
    g_object_unref(bus);
    if (notifier_item_->exported()) return;  // the watcher's presence decides from here
  }
  show_status_icon(true);
}

void TrayEntry::show_status_icon(bool visible) {
  if (!status_icon_) {
    if (!visible) return;
    status_icon_ = std::make_unique<StatusIcon>(tooltip_, icon_, on_event_);
  }
  status_icon_->set_visible(visible);
}

}  // namespace tarmel::platform::gtk
