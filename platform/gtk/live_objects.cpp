#include "platform/gtk/live_objects.h"

namespace tarmel::platform::gtk {

LiveObjects::~LiveObjects() {
  for (gpointer object : alive_) g_object_weak_unref(G_OBJECT(object), finalised, this);
}

void LiveObjects::follow(gpointer object) {
  if (alive_.insert(object).second) g_object_weak_ref(G_OBJECT(object), finalised, this);
}

void LiveObjects::finalised(gpointer self, GObject* object) {
  static_cast<LiveObjects*>(self)->alive_.erase(object);
}

}  // namespace tarmel::platform::gtk
