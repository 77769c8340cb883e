/*
 * Turns a menu description into a GTK menu bar, one titled item with its own menu per submenu.
 * Activating a command or quit item, by click or shortcut, reaches the application through the
 * callbacks pointer. That pointer is handed to the signals as it is, not copied, so the callbacks
 * must outlive the widgets. Shortcuts go into the caller's accel group and work only in a window
 * that group is attached to.
 */
#include "platform/gtk/menu_bar_builder.h"

#include <variant>

#include "platform/accelerator.h"

namespace tarmel::platform::gtk {
namespace {

constexpr char ITEM_ID_KEY[] = "tarmel-menu-item-id";

void on_command_activate(GtkMenuItem* item, gpointer data) {
  const auto* callbacks = static_cast<const MenuCallbacks*>(data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), ITEM_ID_KEY));
  if (callbacks->command && id) callbacks->command(id);
}

void on_quit_activate(GtkMenuItem*, gpointer data) {
  const auto* callbacks = static_cast<const MenuCallbacks*>(data);
  if (callbacks->quit) callbacks->quit();
}

// A text that does not parse, or a key name GDK does not know, leaves the item without a shortcut;
// it can still be clicked.
void add_accelerator(GtkWidget* item, const std::string& text, GtkAccelGroup* accel_group) {
  std::optional<Accelerator> accelerator = parse_accelerator(text);
  if (!accelerator) return;
  guint key = gdk_keyval_from_name(accelerator->key.c_str());
  if (key == GDK_KEY_VoidSymbol || key == 0) return;
  // The flags combine as bits: control (4) with shift (1) gives 5.
  int modifiers = 0;
  if (accelerator->control) modifiers |= GDK_CONTROL_MASK;
  if (accelerator->shift) modifiers |= GDK_SHIFT_MASK;
  if (accelerator->alt) modifiers |= GDK_MOD1_MASK;
  if (accelerator->super) modifiers |= GDK_SUPER_MASK;
  gtk_widget_add_accelerator(item, "activate", accel_group, key,
                             static_cast<GdkModifierType>(modifiers), GTK_ACCEL_VISIBLE);
}

GtkWidget* build_entry(const MenuEntry& entry, GtkAccelGroup* accel_group,
                       const MenuCallbacks* callbacks) {
  if (const auto* command = std::get_if<CommandItem>(&entry)) {
    GtkWidget* item = gtk_menu_item_new_with_label(command->label.c_str());
    gtk_widget_set_sensitive(item, command->enabled);
    // The item owns this copy of the id and frees it at its end, so the description need not
    // outlive the bar.
    g_object_set_data_full(G_OBJECT(item), ITEM_ID_KEY, g_strdup(command->id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_command_activate),
                     const_cast<MenuCallbacks*>(callbacks));
    if (command->accelerator) add_accelerator(item, *command->accelerator, accel_group);
    return item;
  }
  if (const auto* quit = std::get_if<QuitItem>(&entry)) {
    GtkWidget* item = gtk_menu_item_new_with_label(quit->label.c_str());
    g_signal_connect(item, "activate", G_CALLBACK(on_quit_activate),
                     const_cast<MenuCallbacks*>(callbacks));
    return item;
  }
  // Whatever is neither a command nor a quit item ends here, so a new kind of entry needs its own
  // branch above.
  return gtk_separator_menu_item_new();
}

GtkWidget* build_submenu(const Submenu& submenu, GtkAccelGroup* accel_group,
                         const MenuCallbacks* callbacks) {
  GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
  gtk_widget_set_sensitive(title, submenu.enabled);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
  for (const MenuEntry& entry : submenu.entries) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_entry(entry, accel_group, callbacks));
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
  return title;
}

}  // namespace

GtkWidget* build_menu_bar(const MenuBar& menu, GtkAccelGroup* accel_group,
                          const MenuCallbacks* callbacks) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : menu.submenus) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_submenu(submenu, accel_group, callbacks));
  }
  // GTK 3 widgets start hidden; this one call covers the items built above, none of which is shown
  // singly.
  gtk_widget_show_all(bar);
  return bar;
}

}  // namespace tarmel::platform::gtk
