// The program's one running instance per user session, named on the session bus by the
// application identifier (GApplication's uniqueness).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace tarmel::platform::gtk {

class SingleInstance {
 public:
  // Claims the instance for `identifier`. When another process of this session holds it, that
  // process is asked to come forward and this one has handed over (handed_over()). Without a
  // session bus every start is its own instance.
  explicit SingleInstance(const std::string& identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when a running instance was asked to come forward: this process should end.
  bool handed_over() const { return handed_over_; }

  // Runs `handler` on the loop thread each time a later start hands over to this instance.
  void on_later_start(std::function<void()> handler);

 private:
  static void on_activate(GApplication*, gpointer self);

  GApplication* application_ = nullptr;
  bool handed_over_ = false;
  std::function<void()> later_start_;
};

}  // namespace tarmel::platform::gtk
