// Records a listener in the page: creates the listeners object and its entry for the event name
// when they are missing (neither enumerable nor with a prototype) and defines the listener's
// record under its id, configurable so that the page can remove it again. Called by the shell
// with JSON arguments for every "plugin:event|listen".
(function (listenersObject, event, listenerId, target, handlerId) {
  'use strict';
  if (window[listenersObject] === undefined) {
    Object.defineProperty(window, listenersObject, {value: Object.create(null)});
  }
  const listeners = window[listenersObject];
  if (listeners[event] === undefined) {
    Object.defineProperty(listeners, event, {value: Object.create(null)});
  }
  Object.defineProperty(listeners[event], listenerId,
                        {value: {target: target, handlerId: handlerId}, configurable: true});
})
