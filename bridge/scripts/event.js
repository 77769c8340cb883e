// Lets the page drop its handler of a listener that the shell registered.
Object.defineProperty(window, __TEMPLATE_event_support_object__, {
  value: {
    unregisterListener: function (event, eventId) {
      const all = window[__TEMPLATE_listeners_object__];
      const listeners = all && all[event];
      const listener = listeners && listeners[eventId];
      if (listener) {
        window[__TEMPLATE_bridge_object__].unregisterCallback(listener.handlerId);
      }
    },
  },
});
