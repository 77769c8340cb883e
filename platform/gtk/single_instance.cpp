#include "platform/gtk/single_instance.h"

#include <utility>

namespace tarmel::platform::gtk {

SingleInstance::SingleInstance(const std::string& identifier) {
  if (!g_application_id_is_valid(identifier.c_str())) return;
  application_ = g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  // Answers a later start's request to come forward, even before a handler is set.
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
  // Without a session bus GApplication registers as a local instance; any other failure to
  // register leaves this start running on its own as well.
  if (!g_application_register(application_, nullptr, nullptr)) return;
  if (!g_application_get_is_remote(application_)) return;
  g_application_activate(application_);
  // The request is queued on the bus connection; it must be sent before the process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application_))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  handed_over_ = true;
}

SingleInstance::~SingleInstance() {
  if (application_) g_object_unref(application_);
}

void SingleInstance::on_later_start(std::function<void()> handler) {
  later_start_ = std::move(handler);
}

void SingleInstance::on_activate(GApplication*, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->later_start_) instance->later_start_();
}

}  // namespace tarmel::platform::gtk
