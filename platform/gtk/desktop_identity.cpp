#include "platform/gtk/desktop_identity.h"

#include <gtk/gtk.h>

#include "platform/gtk/shell_window.h"

namespace tarmel::platform::gtk {

void name_program(const std::string& identifier) { g_set_prgname(identifier.c_str()); }

void adopt_desktop_identity(const std::string& identifier, const std::optional<Icon>& fallback) {
  // By default GDK capitalises the program name for the class; the launcher expects it as is.
  gdk_set_program_class(identifier.c_str());
  if (std::string name = installed_icon_name(identifier); !name.empty()) {
    gtk_window_set_default_icon_name(name.c_str());
  } else if (fallback) {
    if (GdkPixbuf* pixbuf = pixbuf_from_icon(*fallback)) {
      gtk_window_set_default_icon(pixbuf);
      g_object_unref(pixbuf);
    }
  }
}

std::string installed_icon_name(const std::string& identifier) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme && gtk_icon_theme_has_icon(theme, identifier.c_str())) return identifier;
  return {};
}

}  // namespace tarmel::platform::gtk
