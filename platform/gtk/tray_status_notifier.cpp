/*
 * Publishes the tray entry on the session bus as an object the desktop's tray host can read and
 * click, and reports those clicks as TrayEvents. The constructor exports the object, then requests
 * a bus name and starts watching for the watcher. Both answers come later from the main loop, in
 * either order, and the item registers once both are in. The watcher's coming and going is also
 * passed to the owner, which can show another kind of icon meanwhile.
 */
#include "platform/gtk/tray_status_notifier.h"

#include <unistd.h>

#include <utility>

namespace tarmel::platform::gtk {
namespace {

constexpr char ITEM_PATH[] = "/StatusNotifierItem";
constexpr char ITEM_INTERFACE[] = "org.kde.StatusNotifierItem";
constexpr char WATCHER_NAME[] = "org.kde.StatusNotifierWatcher";
constexpr char WATCHER_PATH[] = "/StatusNotifierWatcher";
constexpr char NO_MENU_PATH[] = "/NO_DBUSMENU";

// GDBus checks incoming calls against this description, so the handlers below see only names
// declared here. The types must match the variants on_get_property builds.
constexpr char ITEM_XML[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parsed once and kept for the life of the process, because the lookup returns a pointer into the
// node without a reference of its own.
GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
  return g_dbus_node_info_lookup_interface(node, ITEM_INTERFACE);
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The host's click on the item, as the click the shell's handler understands: the primary
// activation is the release of a left click, the secondary one a middle click, and the
// context request a right click.
std::optional<TrayEvent> event_of(const char* method) {
  // One bus call stands for a whole click, so a single Up is reported with no Down before it,
  // unlike the status icon's press and release pairs.
  auto click = [](MouseButton button) {
    return TrayEvent{TrayEvent::Kind::Click, button, ButtonState::Up};
  };
  if (g_strcmp0(method, "Activate") == 0) return click(MouseButton::Left);
  if (g_strcmp0(method, "SecondaryActivate") == 0) return click(MouseButton::Middle);
  if (g_strcmp0(method, "ContextMenu") == 0) return click(MouseButton::Right);
  // Scroll is declared in the interface but matches no click, so it ends here.
  return std::nullopt;
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, std::string id,
                                       std::string tooltip, std::optional<Icon> icon,
                                       Callbacks callbacks)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      id_(std::move(id)),
      tooltip_(std::move(tooltip)),
      icon_(std::move(icon)),
      callbacks_(std::move(callbacks)) {
  // The null entry is the property setter, which is not needed while every property in ITEM_XML is
  // read-only.
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  registration_id_ = g_dbus_connection_register_object(connection_, ITEM_PATH, item_interface(),
                                                       &vtable, this, nullptr, nullptr);
  // Zero means the export failed. Without an object there is nothing to announce, so neither the
  // name nor the watch is set up.
  if (registration_id_ == 0) return;
  // Counts items across the process so that no two ask for the same name: in process 1234 the
  // first requests org.kde.StatusNotifierItem-1234-1, the second the same with -2.
  static int instance = 0;
  bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++instance);
  own_name_id_ =
      g_bus_own_name_on_connection(connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   on_name_acquired, nullptr, this, nullptr);
  watch_id_ =
      g_bus_watch_name_on_connection(connection_, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  // The watch and the name go first, while the object is still exported, and the connection last,
  // because the unregister call needs it. The ids are tested because a failed export returns
  // before the later steps.
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (own_name_id_) g_bus_unown_name(own_name_id_);
  if (registration_id_) g_dbus_connection_unregister_object(connection_, registration_id_);
  g_object_unref(connection_);
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                        const char* method, GVariant*,
                                        GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  // Replied to before the event is handled, so the host does not wait for the shell's handler, and
  // Scroll gets its answer too. None of the methods has a result, hence the null.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (auto event = event_of(method); event && item->callbacks_.event)
    item->callbacks_.event(*event);
}

GVariant* StatusNotifierItem::icon_pixmaps() const {
  // A 16 by 16 icon must hold exactly 16 * 16 * 4 = 1024 bytes; otherwise the host gets an empty
  // array instead of dimensions that contradict the data. The cast makes the whole product
  // std::size_t, so large dimensions do not overflow int.
  if (!icon_ || icon_->width <= 0 || icon_->height <= 0 ||
      icon_->rgba.size() != static_cast<std::size_t>(icon_->width) * icon_->height * 4)
    return empty_pixmaps();
  // ARGB32 in network byte order: A, R, G, B for every pixel.
  std::vector<std::uint8_t> argb(icon_->rgba.size());
  // A pixel stored as R 10, G 20, B 30, A 255 becomes 255, 10, 20, 30. Writing single bytes gives
  // this order whatever the machine's endianness.
  for (std::size_t i = 0; i < argb.size(); i += 4) {
    argb[i] = icon_->rgba[i + 3];
    argb[i + 1] = icon_->rgba[i];
    argb[i + 2] = icon_->rgba[i + 1];
    argb[i + 3] = icon_->rgba[i + 2];
  }
  // The bytes are copied into the variant, so argb may end with this function. Each new variant is
  // floating and is taken over by the container it is put into.
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guint8));
  GVariant* pixmap = g_variant_new("(ii@ay)", icon_->width, icon_->height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char*, const char* property, GError**,
                                              gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(item->id_.c_str());
  if (name == "Title") return g_variant_new_string(item->tooltip_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return item->icon_pixmaps();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), item->tooltip_.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(NO_MENU_PATH);
  // A string is the right type only for the properties left at this point. One of another type
  // added to ITEM_XML needs its own line above.
  return g_variant_new_string("");  // the icon names and the theme path: none
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->name_acquired_ = true;
  item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                             gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  // Set before registering, which tests it. A restarted watcher brings this callback again, so the
  // item registers anew with it.
  item->watcher_present_ = true;
  item->register_with_watcher();
  if (item->callbacks_.watcher_presence) item->callbacks_.watcher_presence(true);
}

// Also runs soon after construction when no watcher is on the bus. That first call is what makes
// TrayEntry create its status icon on such a desktop.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = false;
  if (item->callbacks_.watcher_presence) item->callbacks_.watcher_presence(false);
}

void StatusNotifierItem::register_with_watcher() {
  // Both callbacks call this, and whichever comes second gets through. The name must be owned
  // before it is announced, since the host uses it to reach the item.
  if (!name_acquired_ || !watcher_present_) return;
  // A watcher that refuses is no failure of the shell: the entry is simply not shown.
  g_dbus_connection_call(connection_, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

}  // namespace tarmel::platform::gtk
