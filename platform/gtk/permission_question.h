// The question above a window's web view when one of the ERP's pages asks for the camera, the
// microphone, notifications or the clipboard: the German sentence naming the origin and what it
// asks for, with "Erlauben" and "Blockieren". One bar per window, hidden until a question comes;
// questions that come while one is open wait their turn.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace tarmel::platform::gtk {

// Called once with the person's answer (true: "Erlauben"); dropped unanswered when the window
// goes first (its request then is denied by its owner).
using PermissionAnswered = std::function<void(bool allowed)>;

class PermissionQuestion {
 public:
  PermissionQuestion();
  PermissionQuestion(const PermissionQuestion&) = delete;
  PermissionQuestion& operator=(const PermissionQuestion&) = delete;

  // The bar's widget, for the window to place; the window owns it once placed.
  GtkWidget* widget() const { return bar_; }

  // Asks `text`, now or once the questions before it are answered.
  void ask(std::string text, PermissionAnswered answered);

 private:
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);
  void show_first();

  GtkWidget* bar_ = nullptr;
  GtkWidget* message_ = nullptr;
  std::deque<std::pair<std::string, PermissionAnswered>> waiting_;
};

}  // namespace tarmel::platform::gtk
