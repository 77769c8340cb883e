// The bar below a window's web view that finds text in its page: a field ("Suchen"), the
// count ("3 von 12", "Keine Treffer"), buttons for the previous and the next match and one that
// closes the bar. WebKitFindController marks the matches in the page and moves between them,
// wrapping at the ends; platform/web_view/find_matches.h follows which one is current. Hidden until
// opened.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/web_view/find_matches.h"

namespace tarmel::platform::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* web_view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar's widget, for the window to place; the window owns it once placed.
  GtkWidget* widget() const { return bar_; }
  bool is_open() const;
  // Whether the bar's field has the focus.
  bool field_has_focus() const;

  // Shows the bar with the focus in its field, its text selected; a text kept from before is
  // looked for again.
  void open();
  // The next or the previous match (nothing while the field is empty).
  void step(bool forward);
  // Hides the bar and the marks in the page; the web view has the focus again.
  void close();

 private:
  static void on_search_changed(GtkSearchEntry* field, gpointer self);
  static void on_counted(WebKitFindController*, guint count, gpointer self);
  static void on_next(GtkButton*, gpointer self);
  static void on_previous(GtkButton*, gpointer self);
  static void on_close(GtkButton*, gpointer self);
  void search();
  void show_count();

  WebKitWebView* web_view_;
  WebKitFindController* finder_;  // a reference of its own
  GtkWidget* bar_ = nullptr;
  GtkWidget* field_ = nullptr;
  GtkWidget* count_ = nullptr;
  FindMatches matches_;
};

}  // namespace tarmel::platform::gtk
