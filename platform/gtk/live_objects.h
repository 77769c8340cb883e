// The objects of one kind that are still alive: each carries a mark whose release GObject calls
// only when it finalises the object, so the set holds an object from the moment it is added
// until its memory goes, whoever keeps it (a weak reference would not do: GTK disposes a
// destroyed widget that someone still holds, and weak references are told at disposal). The
// window shell counts its web views and engine contexts with it.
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

  // Follows `object` until it is finalised; adding it again changes nothing. An object is
  // followed by one set at most.
  void follow(gpointer object);
  std::size_t size() const { return alive_.size(); }

 private:
  struct Mark;
  static void finalised(gpointer mark);

  std::set<gpointer> alive_;
};

}  // namespace tarmel::platform::gtk
