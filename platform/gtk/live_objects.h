// The objects of one kind that are still alive: each is followed by a weak reference, so the
// set holds an object from the moment it is added until GObject finalises it, whoever keeps it
// alive. The window shell counts its web views and engine contexts with it.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <set>

namespace tarmel::platform::gtk {

class LiveObjects {
 public:
  LiveObjects() = default;
  ~LiveObjects();
  LiveObjects(const LiveObjects&) = delete;
  LiveObjects& operator=(const LiveObjects&) = delete;

  // Follows `object` until it is finalised; adding it again changes nothing.
  void follow(gpointer object);
  std::size_t size() const { return alive_.size(); }

 private:
  static void finalised(gpointer self, GObject* object);

  std::set<gpointer> alive_;
};

}  // namespace tarmel::platform::gtk
