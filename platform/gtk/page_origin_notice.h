// The strips above a window's web view that say whose page the window shows: one while it shows
// a foreign page (with the way back to the ERP), one while a page fills the screen (whose page
// it is, and Esc to leave). Hidden until needed; the person cannot close them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/web_view/foreign_page_notice.h"

namespace tarmel::platform::gtk {

class PageOriginNotice {
 public:
  // `back` runs when the person asks for the way back to the ERP.
  explicit PageOriginNotice(std::function<void()> back);
  PageOriginNotice(const PageOriginNotice&) = delete;
  PageOriginNotice& operator=(const PageOriginNotice&) = delete;

  // The strips' widgets, for the window to place; the window owns them once placed.
  GtkWidget* foreign_page_widget() const { return foreign_page_bar_; }
  GtkWidget* fullscreen_widget() const { return fullscreen_bar_; }

  // Shows `notice`, or hides the strip for nullopt.
  void show_foreign_page(const std::optional<ForeignPageNotice>& notice);
  // Shows `text` while a page fills the screen; nullopt hides it.
  void show_fullscreen(const std::optional<std::string>& text);

 private:
  static void on_response(GtkInfoBar*, gint response, gpointer self);

  std::function<void()> back_;
  GtkWidget* foreign_page_bar_ = nullptr;
  GtkWidget* foreign_page_message_ = nullptr;
  GtkWidget* fullscreen_bar_ = nullptr;
  GtkWidget* fullscreen_message_ = nullptr;
};

}  // namespace tarmel::platform::gtk
