// Lets the page drop its handler of a listener that the shell registered.
'use strict';
const isKey = (value) => typeof value === 'string' || typeof value === 'number';
Object.defineProperty(window, __TEMPLATE_event_support_object__, {
  value: {
    unregisterListener: function (event, eventId) {
      // Names and ids are strings or numbers; anything else would be turned into a property
      // name by calling its own code.
      if (!isKey(event) || !isKey(eventId)) {
        return;
      }
      const all = window[__TEMPLATE_listeners_object__];
      const listeners = all && all[event];
      const listener = listeners && listeners[eventId];
      if (listener) {
        window[__TEMPLATE_bridge_object__].unregisterCallback(listener.handlerId);
      }
    },
  },
});
