#include "platform/gtk/tray_entry.h"

#include <utility>

#include "platform/gtk/desktop_identity.h"

namespace tarmel::platform::gtk {

TrayEntry::TrayEntry(std::string id, std::string tooltip, std::optional<Icon> icon,
                     std::function<void(const TrayEvent&)> on_event)
    : id_(std::move(id)),
      tooltip_(std::move(tooltip)),
      icon_(std::move(icon)),
      icon_name_(installed_icon_name(id_)),
      on_event_(std::move(on_event)),
      connecting_(g_cancellable_new()) {
  // The entry is created while the main window's first page is loading, and the engine's
  // processes need the loop to get going: the session bus is connected without blocking it.
  g_bus_get(G_BUS_TYPE_SESSION, connecting_, on_bus_ready, this);
}

TrayEntry::~TrayEntry() {
  g_cancellable_cancel(connecting_);
  g_object_unref(connecting_);
}

// A cancelled connection means the entry is gone: `self` must not be touched then.
void TrayEntry::on_bus_ready(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (error) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (cancelled) return;
  }
  static_cast<TrayEntry*>(self)->show_on(bus);
  if (bus) g_object_unref(bus);
}

void TrayEntry::show_on(GDBusConnection* bus) {
  if (bus) {
    StatusNotifierItem::Callbacks callbacks{
        on_event_, [this](bool watcher_present) { show_status_icon(!watcher_present); }};
    notifier_item_ =
        std::make_unique<StatusNotifierItem>(bus, id_, tooltip_, icon_name_, icon_, callbacks);
    if (notifier_item_->exported()) return;  // the watcher's presence decides from here
  }
  show_status_icon(true);
}

void TrayEntry::show_status_icon(bool visible) {
  if (!status_icon_) {
    if (!visible) return;
    status_icon_ = std::make_unique<StatusIcon>(tooltip_, icon_name_, icon_, on_event_);
  }
  status_icon_->set_visible(visible);
}

}  // namespace tarmel::platform::gtk
