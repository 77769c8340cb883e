"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the
test desktop's session bus. It prints "ready" once it owns the name, then one JSON line per
Notify call (its arguments and the id it answered); a line "click" on its standard input
raises ActionInvoked(<last id>, "default"), as a person's click on the notification would.

Usage: notification_service.py"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


def main():
    state = {"last": 0, "connection": None}
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app, _, icon, summary, body, actions, hints, expiry = parameters.unpack()
            state["last"] += 1
            print(json.dumps({"app": app, "icon": icon, "summary": summary, "body": body,
                              "actions": actions, "desktop_entry": hints.get("desktop-entry"),
                              "id": state["last"]}), flush=True)
            invocation.return_value(GLib.Variant("(u)", (state["last"],)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))

    def acquired(connection, name):
        state["connection"] = connection
        print("ready", flush=True)

    def bus(connection, name):
        connection.register_object(PATH, node.interfaces[0], call, None, None)

    def line(channel, condition):
        text = sys.stdin.readline()
        if not text:
            loop.quit()
            return False
        if text.strip() == "click":
            state["connection"].emit_signal(None, PATH, NAME, "ActionInvoked",
                                            GLib.Variant("(us)", (state["last"], "default")))
        return True

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus, acquired,
                     lambda *_: sys.exit("the notification service's name is taken"))
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, line)
    loop = GLib.MainLoop()
    loop.run()


if __name__ == "__main__":
    main()
