/*
 * Shows the tray entry through GtkStatusIcon and turns mouse button events on it into TrayEvents.
 * The constructor picks the image and connects press and release to one handler, which translates
 * each event and passes the result to the callback given at construction. Events without a
 * translation are dropped there.
 */
#include "platform/gtk/tray_status_icon.h"

#include <utility>

#include "platform/gtk/shell_window.h"

// GtkStatusIcon is deprecated in GTK 3 but is the toolkit's only XEmbed tray entry.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tarmel::platform::gtk {
namespace {

constexpr char FALLBACK_ICON_NAME[] = "applications-office";

std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY:
      return MouseButton::Left;
    case GDK_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case GDK_BUTTON_SECONDARY:
      return MouseButton::Right;
    default:
      return std::nullopt;
  }
}

// A double click arrives from GDK as press, release, press, 2BUTTON_PRESS, release, so the
// callback gets Down, Up, Down, DoubleClick, Up. A triple press falls to the default.
std::optional<TrayEvent> event_of(const GdkEventButton& event) {
  std::optional<MouseButton> button = button_of(event.button);
  if (!button) return std::nullopt;
  switch (event.type) {
    case GDK_BUTTON_PRESS:
      return TrayEvent{TrayEvent::Kind::Click, *button, ButtonState::Down};
    case GDK_BUTTON_RELEASE:
      return TrayEvent{TrayEvent::Kind::Click, *button, ButtonState::Up};
    case GDK_2BUTTON_PRESS:
      return TrayEvent{TrayEvent::Kind::DoubleClick, *button, ButtonState::Down};
    default:
      return std::nullopt;
  }
}

}  // namespace

StatusIcon::StatusIcon(const std::string& tooltip, const std::optional<Icon>& icon,
                       std::function<void(const TrayEvent&)> on_event)
    : on_event_(std::move(on_event)) {
  GtkStatusIcon* status_icon = nullptr;
  GdkPixbuf* pixbuf = icon ? pixbuf_from_icon(*icon) : nullptr;
  if (pixbuf) {
    status_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    // The status icon keeps its own reference to the pixbuf, so the one owned here is dropped.
    g_object_unref(pixbuf);
  } else {
    status_icon = gtk_status_icon_new_from_icon_name(FALLBACK_ICON_NAME);
  }
  gtk_status_icon_set_tooltip_text(status_icon, tooltip.c_str());
  g_signal_connect(status_icon, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(status_icon, "button-release-event", G_CALLBACK(on_button), this);
  icon_ = G_OBJECT(status_icon);
}

StatusIcon::~StatusIcon() {
  // Disconnected before the unref: were the icon still referenced elsewhere, a later click would
  // call into a destroyed object.
  g_signal_handlers_disconnect_by_data(icon_, this);
  g_object_unref(icon_);
}

void StatusIcon::set_visible(bool visible) {
  gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_), visible);
}

gboolean StatusIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* icon = static_cast<StatusIcon*>(self);
  if (auto tray_event = event_of(*event); tray_event && icon->on_event_)
    icon->on_event_(*tray_event);
  // TRUE ends the event's handling here, even when it gave no TrayEvent.
  return TRUE;
}

}  // namespace tarmel::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
