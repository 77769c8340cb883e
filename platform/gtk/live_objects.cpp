/*
 * Ties each set entry to data on the object itself, so finalisation erases the entry through the
 * mark's back pointer.
 */
#include "platform/gtk/live_objects.h"

namespace tarmel::platform::gtk {
namespace {

GQuark mark_key() { return g_quark_from_static_string("tarmel-live-object"); }

}  // namespace

struct LiveObjects::Mark {
  LiveObjects* set;
  gpointer object;
};

LiveObjects::~LiveObjects() {
  // Stealing takes the mark off without calling finalised, which would erase from alive_ during
  // this loop.
  for (gpointer object : alive_)
    delete static_cast<Mark*>(g_object_steal_qdata(G_OBJECT(object), mark_key()));
}

void LiveObjects::follow(gpointer object) {
  if (!alive_.insert(object).second) return;
  g_object_set_qdata_full(G_OBJECT(object), mark_key(), new Mark{this, object}, finalised);
}

void LiveObjects::finalised(gpointer data) {
  auto* mark = static_cast<Mark*>(data);
  mark->set->alive_.erase(mark->object);
  delete mark;
}

}  // namespace tarmel::platform::gtk
