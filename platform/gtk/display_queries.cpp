/*
 * Answers questions about monitors and the pointer by asking GDK's default display afresh on each
 * call, with nothing cached. GDK reports logical units, so results are multiplied by the scale
 * factor of the monitor concerned. Without a display the list is empty and the other queries
 * return nullopt.
 */
#include "platform/gtk/display_queries.h"

namespace tarmel::platform::gtk {
namespace {

// Position and size both take this monitor's own factor: a logical 1280x720 at (1920, 0) with
// scale 2 becomes 2560x1440 at (3840, 0).
Monitor describe(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "",
                 {area.x * scale, area.y * scale},
                 {area.width * scale, area.height * scale},
                 static_cast<double>(scale)};
}

}  // namespace

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) monitors.push_back(describe(gdk_display_get_monitor(display, i)));
  return monitors;
}

std::optional<Monitor> primary_monitor_of_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display need not name a primary monitor; the first one then stands in.
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> monitor_at_window(GdkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !window) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, window);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::optional<PhysicalPosition> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Scaled by the monitor under the pointer: (100, 50) at scale 2 gives (200, 100). Without a
  // monitor the factor is 1.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

}  // namespace tarmel::platform::gtk
