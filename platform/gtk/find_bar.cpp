#include "platform/gtk/find_bar.h"

#include <string>

namespace tarmel::platform::gtk {
namespace {

// As a browser finds: any letter case, and past the last match on to the first.
constexpr guint32 FIND_OPTIONS =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// One more than the bar counts, so that "more" shows.
constexpr guint COUNT_LIMIT = MAX_COUNTED_MATCHES + 1;

void set_accessible_name(GtkWidget* widget, const char* name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  set_accessible_name(button, name);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* web_view)
    : web_view_(web_view),
      finder_(WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(web_view)))) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(bar_), 4);
  const std::string field_text(FIND_FIELD_TEXT);
  field_ = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(field_), field_text.c_str());
  gtk_entry_set_width_chars(GTK_ENTRY(field_), 30);
  set_accessible_name(field_, field_text.c_str());
  gtk_box_pack_start(GTK_BOX(bar_), field_, FALSE, FALSE, 0);
  GtkWidget* previous = icon_button("pan-up-symbolic", "Vorheriger Treffer");
  GtkWidget* next = icon_button("pan-down-symbolic", "Nächster Treffer");
  gtk_box_pack_start(GTK_BOX(bar_), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), next, FALSE, FALSE, 0);
  count_ = gtk_label_new(nullptr);
  gtk_box_pack_start(GTK_BOX(bar_), count_, FALSE, FALSE, 6);
  GtkWidget* close = icon_button("window-close-symbolic", "Suche schließen");
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_box_pack_end(GTK_BOX(bar_), close, FALSE, FALSE, 0);

  // GtkSearchEntry says so a moment after the person stops typing.
  g_signal_connect(field_, "search-changed", G_CALLBACK(on_search_changed), this);
  g_signal_connect(previous, "clicked", G_CALLBACK(on_previous), this);
  g_signal_connect(next, "clicked", G_CALLBACK(on_next), this);
  g_signal_connect(close, "clicked", G_CALLBACK(on_close), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(on_counted), this);
  gtk_widget_show_all(bar_);
  // The window shows its children all at once; the bar stays hidden until it is opened.
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);
}

FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_object_unref(finder_);
}

bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

bool FindBar::field_has_focus() const { return is_open() && gtk_widget_has_focus(field_); }

void FindBar::open() {
  const bool was_open = is_open();
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(field_);  // selects the field's text
  if (!was_open) search();
}

void FindBar::step(bool forward) {
  if (gtk_entry_get_text_length(GTK_ENTRY(field_)) == 0) return;
  if (forward)
    webkit_find_controller_search_next(finder_);
  else
    webkit_find_controller_search_previous(finder_);
  matches_.stepped(forward);
  show_count();
}

void FindBar::close() {
  if (!is_open()) return;
  webkit_find_controller_search_finish(finder_);
  matches_.cleared();
  show_count();
  gtk_widget_hide(bar_);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

// Looks for the field's text from the document's beginning, marking every match, and counts
// them; an empty field takes the marks away.
void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(field_));
  matches_.cleared();
  show_count();
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    return;
  }
  webkit_find_controller_search(finder_, text, FIND_OPTIONS, COUNT_LIMIT);
  webkit_find_controller_count_matches(finder_, text, FIND_OPTIONS, COUNT_LIMIT);
}

void FindBar::show_count() { gtk_label_set_text(GTK_LABEL(count_), matches_.text().c_str()); }

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

// The count of the latest search (a count of an older text is not told apart, but each new
// text's count comes after the older ones').
void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (!bar->is_open()) return;
  bar->matches_.counted(count);
  bar->show_count();
}

void FindBar::on_next(GtkButton*, gpointer self) { static_cast<FindBar*>(self)->step(true); }

void FindBar::on_previous(GtkButton*, gpointer self) { static_cast<FindBar*>(self)->step(false); }

void FindBar::on_close(GtkButton*, gpointer self) { static_cast<FindBar*>(self)->close(); }

}  // namespace tarmel::platform::gtk
