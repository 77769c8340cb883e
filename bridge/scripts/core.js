// The bridge object's core: the pattern descriptor, the dispatcher, the callback table,
// invoke, convertFileSrc, and the event dispatch function that the shell's event scripts call.
// In strict mode, so that page code that these functions call (a callback, a replaced built-in)
// cannot reach them as its `caller` or through a stack-trace API; and no value from the page
// is turned into text implicitly (that would run its toString, valueOf or Symbol.toPrimitive).
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_object__];
  const define = (target, name, value) => Object.defineProperty(target, name, { value: value });
  // Taken now: a page may replace the globals later.
  const TypeErrorConstructor = TypeError;
  const StringFunction = String;
  const encodeComponent = encodeURIComponent;

  function deepFreeze(object) {
    for (const key of Reflect.ownKeys(object)) {
      const value = object[key];
      if (value !== null && typeof value === 'object') {
        deepFreeze(value);
      }
    }
    return Object.freeze(object);
  }

  const pattern = deepFreeze(__TEMPLATE_pattern__);
  define(bridge, __TEMPLATE_pattern_property__, pattern);

  // Pages talk to the shell directly: the dispatcher hands every message to postMessage.
  define(
    bridge,
    'ipc',
    Object.freeze(function (message) {
      if (pattern.pattern === 'brownfield') {
        bridge.postMessage(message);
      }
    })
  );

  const callbacks = new Map();

  function newCallbackId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
  }

  function transformCallback(callback, once) {
    const id = newCallbackId();
    callbacks.set(id, (data) => {
      if (once) {
        callbacks.delete(id);
      }
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      // The id is named only when it is a number: anything else would have to be turned into
      // text by its own code.
      const named = typeof id === 'number' ? 'with id ' + StringFunction(id) + ' ' : '';
      console.warn(
        'No callback ' + named + 'is waiting. This can happen when the page was reloaded ' +
          'while the shell was still answering.'
      );
    }
  }

  const queued = [];
  let polling = false;

  function runWhenIpcExists(action) {
    if (bridge.ipc) {
      action();
      return;
    }
    queued.push(action);
    if (polling) {
      return;
    }
    polling = true;
    const timer = setInterval(() => {
      if (!bridge.ipc) {
        return;
      }
      clearInterval(timer);
      polling = false;
      for (const next of queued.splice(0)) {
        next();
      }
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        resolve(value);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((reason) => {
        reject(reason);
        unregisterCallback(callback);
      }, true);
      runWhenIpcExists(() => {
        bridge.ipc({ cmd: cmd, callback: callback, error: error, payload: payload, options: options });
      });
    });
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    if (typeof filePath !== 'string' || typeof protocol !== 'string') {
      throw new TypeErrorConstructor('convertFileSrc takes a path and a protocol as strings');
    }
    return __TEMPLATE_protocol_url_prefix__ + protocol + __TEMPLATE_protocol_url_suffix__ +
      encodeComponent(filePath);
  }

  define(bridge, 'convertFileSrc', convertFileSrc);
  define(bridge, 'transformCallback', transformCallback);
  define(bridge, 'unregisterCallback', unregisterCallback);
  define(bridge, 'runCallback', runCallback);
  define(bridge, 'callbacks', callbacks);
  define(bridge, 'invoke', invoke);

  define(window, __TEMPLATE_listeners_function__, function (event, ids) {
    const all = window[__TEMPLATE_listeners_object__];
    const listeners = (all && all[event.event]) || {};
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        event.id = id;
        runCallback(listener.handlerId, event);
      }
    }
  });
})();
