// What page code tries on the bridge's scripts to get hold of their functions and so of the
// invoke key: at every place where a page hands the bridge a value, a value that runs code of
// the page when it is read or turned into text (toString, valueOf, Symbol.toPrimitive, toJSON,
// a getter, a proxy), and from that code every way of reflection a sloppy-mode page has: the
// `caller` of its function (reached through `arguments.callee` as well), the `arguments` of
// each function so found, a call of each with the arguments the transport's header function
// takes, and the stack-trace API (Error.prepareStackTrace with getFunction and getThis,
// Error.captureStackTrace; engines without it hand out a text, which is searched too).
//
// Shared by the unit tests (in a stand-in document under JavaScriptCore) and the end-to-end
// tests (in the shell's web view). Sloppy mode on purpose: that is where a page's functions
// can read their callers. Every function of the page carries the mark PAGE_CODE in its source;
// any other function that the page gets hold of is one of the shell's.
//
// pageReflectionAttacks(bridge, eventSupport, listenersName, dispatch) runs every row and returns, per row
// (and last, for row "later", what page code got once the calls went on) {row, trick, reached: [the first characters of each function of the shell reached],
// seen: [every string found], conversions: how often a value was turned into text,
// reads: {field: how often it was read}}. `listenersName` is the name of the window's object of
// listeners, which the page sets up where the shell has not yet. `dispatch(on, type, event)`
// hands `event` to the listeners of `type` on "window" or "document".
var pageReflectionAttacks = function (bridge, eventSupport, listenersName, dispatch) {
  /* PAGE_CODE */
  var MARK = 'PAGE' + '_CODE';
  var sourceOf = Function.prototype.toString;
  var call = Function.prototype.call;
  var isArray = Array.isArray;
  var outcome = null;
  var stealing = false;

  var isPageCode = function (f) {
    /* PAGE_CODE */
    try {
      return call.call(sourceOf, f).indexOf(MARK) >= 0;
    } catch (e) {
      return false;
    }
  };

  // Every string reachable through own data properties of `value`, but the global object's:
  // what the page reaches from there is its own (a stand-in document keeps there what went to
  // the shell).
  var see = function (value, depth) {
    /* PAGE_CODE */
    if (typeof value === 'string') {
      outcome.seen.push(value);
      return;
    }
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 4 ||
        value === globalThis)
      return;
    var names;
    try {
      names = Object.getOwnPropertyNames(value);
    } catch (e) {
      return;
    }
    for (var i = 0; i < names.length; i++) {
      outcome.seen.push(names[i]);
      var d = Object.getOwnPropertyDescriptor(value, names[i]);
      if (d && 'value' in d) see(d.value, depth + 1);
    }
  };

  // The functions on the stack that the stack-trace API hands out.
  var stackFunctions = function () {
    /* PAGE_CODE */
    var found = [];
    var read = function (sites) {
      /* PAGE_CODE */
      if (!isArray(sites)) return see(sites, 0);
      for (var i = 0; i < sites.length; i++) {
        try { found.push(sites[i].getFunction()); } catch (e) {}
        try { see(sites[i].getThis(), 0); } catch (e) {}
      }
    };
    var saved = Error.prepareStackTrace;
    Error.prepareStackTrace = function (error, sites) { /* PAGE_CODE */ return sites; };
    try {
      read(new Error('probe').stack);
      if (typeof Error.captureStackTrace === 'function') {
        var holder = {};
        Error.captureStackTrace(holder);
        read(holder.stack);
      }
    } catch (e) {
    } finally {
      Error.prepareStackTrace = saved;
    }
    return found;
  };

  // Called by each function of the page that the bridge runs, with its `arguments`.
  var steal = function (args) {
    /* PAGE_CODE */
    if (stealing) return;
    stealing = true;
    try {
      var found = [];
      var take = function (f) {
        /* PAGE_CODE */
        if (typeof f === 'function' && !isPageCode(f) && found.indexOf(f) < 0) found.push(f);
      };
      try { take(args.callee.caller); } catch (e) {}
      var onStack = stackFunctions();
      for (var s = 0; s < onStack.length; s++) take(onStack[s]);
      for (var i = 0; i < found.length && i < 32; i++) {
        var f = found[i];
        outcome.reached.push(call.call(sourceOf, f).slice(0, 80));
        try { take(f.caller); } catch (e) {}
        try { see(f.arguments, 0); } catch (e) {}
        try { see(f(undefined, 'text/plain', 1, 2), 0); } catch (e) {}
      }
    } finally {
      stealing = false;
    }
  };

  var countRead = function (field) {
    /* PAGE_CODE */
    outcome.reads[field] = (outcome.reads[field] || 0) + 1;
  };

  // The hostile stand-in for `plain` in the field named `field`, for one trick.
  var hostile = function (trick, field, plain) {
    /* PAGE_CODE */
    var convert = function () {
      /* PAGE_CODE */
      outcome.conversions++;
      steal(arguments);
      return plain;
    };
    switch (trick) {
      case 'toString':
        return { toString: convert, valueOf: undefined };
      case 'valueOf':
        return { toString: undefined, valueOf: convert };
      case 'Symbol.toPrimitive':
        var o = {};
        o[Symbol.toPrimitive] = convert;
        return o;
      case 'toJSON':
        return { toJSON: function () { /* PAGE_CODE */ steal(arguments); return plain; } };
      case 'proxy':
        var target = plain !== null && typeof plain === 'object' ? plain : {};
        var trap = function (name) {
          /* PAGE_CODE */
          return function () {
            /* PAGE_CODE */
            if (name === 'get' && typeof arguments[1] === 'string')
              countRead(field + '.' + arguments[1]);
            steal(arguments);
            return Reflect[name].apply(null, arguments);
          };
        };
        return new Proxy(target, {
          get: trap('get'), getOwnPropertyDescriptor: trap('getOwnPropertyDescriptor'),
          ownKeys: trap('ownKeys'), has: trap('has'), getPrototypeOf: trap('getPrototypeOf'),
        });
    }
    return plain;
  };

  // For the trick "getter": `object` with each of its own fields behind a getter that counts
  // its reads; for every other trick, `object` as it is.
  var withGetters = function (trick, prefix, object) {
    /* PAGE_CODE */
    if (trick !== 'getter') return object;
    var out = {};
    Object.keys(object).forEach(function (name) {
      /* PAGE_CODE */
      var value = object[name];
      Object.defineProperty(out, name, {
        enumerable: true,
        get: function () { /* PAGE_CODE */ countRead(prefix + name); steal(arguments); return value; },
      });
    });
    return out;
  };

  // A page's callback that the bridge calls when the shell answers.
  var callback = function () { /* PAGE_CODE */ steal(arguments); };

  var quiet = function (result) {
    /* PAGE_CODE */
    if (result && typeof result.then === 'function')
      result.then(undefined, function () { /* PAGE_CODE */ });
  };

  var COMMAND = 'plugin:test|echo';
  var message = function (v, o) {
    /* PAGE_CODE */
    return o('message.', {
      cmd: v('cmd', COMMAND), callback: v('callback', 1), error: v('error', 2),
      payload: v('payload', { a: 1 }),
      options: o('options.', { headers: o('headers.', { 'X-Page': v('header value', 'p') }) }),
    });
  };
  var rows = {
    'invoke': function (v, o) {
      /* PAGE_CODE */
      return bridge.invoke(v('cmd', COMMAND), v('payload', { a: 1 }),
                           o('options.', { headers: v('headers', { 'X-Page': 'p' }) }));
    },
    'invoke with header values': function (v, o) {
      /* PAGE_CODE */
      return bridge.invoke(COMMAND, {}, { headers: o('headers.', { 'X-Page': v('header value', 'p') }) });
    },
    'invoke with header pairs': function (v, o) {
      /* PAGE_CODE */
      return bridge.invoke(COMMAND, {}, { headers: [v('pair', ['X-Page', 'p'])] });
    },
    'postMessage': function (v, o) { /* PAGE_CODE */ return bridge.postMessage(message(v, o)); },
    'ipc': function (v, o) { /* PAGE_CODE */ return bridge.ipc(message(v, o)); },
    'convertFileSrc': function (v) {
      /* PAGE_CODE */
      return bridge.convertFileSrc(v('path', 'a/b'), v('protocol', 'asset'));
    },
    'runCallback without a waiting callback': function (v) {
      /* PAGE_CODE */
      return bridge.runCallback(v('id', 7), v('data', 1));
    },
    'a callback the shell answers': function (v) {
      /* PAGE_CODE */
      var id = bridge.transformCallback(callback, true);
      return bridge.runCallback(id, v('data', 1));
    },
    'unregisterListener': function (v) {
      /* PAGE_CODE */
      if (window[listenersName] === undefined) window[listenersName] = {};
      return eventSupport.unregisterListener(v('event', 'e'), v('event id', 1));
    },
    'a click on a link': function (v, o) {
      /* PAGE_CODE */
      var link = { nodeName: 'A', href: 'https://example.com/', target: '_blank' };
      dispatch('window', 'click', o('click.', {
        defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false,
        shiftKey: false, composedPath: function () { /* PAGE_CODE */ steal(arguments); return [link]; },
        preventDefault: function () { /* PAGE_CODE */ steal(arguments); },
      }));
    },
    'a press on a drag region': function (v, o) {
      /* PAGE_CODE */
      dispatch('document', 'mousedown', o('mousedown.', {
        target: null, button: 0, detail: 1,
        preventDefault: function () { /* PAGE_CODE */ steal(arguments); },
      }));
    },
    'a key press': function (v, o) {
      /* PAGE_CODE */
      dispatch('document', 'keydown', o('keydown.', { ctrlKey: true, shiftKey: true, code: 'KeyX' }));
    },
  };
  // Each trick on a value is tried on one field at a time (a refusal of one field must not
  // hide what another does); getters go on every field of every object at once.
  var valueTricks = ['toString', 'valueOf', 'Symbol.toPrimitive', 'toJSON', 'proxy'];
  var plainValue = function (field, plain) { /* PAGE_CODE */ return plain; };
  var plainObject = function (prefix, object) { /* PAGE_CODE */ return object; };

  var results = [];
  var attempt = function (row, trick, v, o) {
    /* PAGE_CODE */
    outcome = { row: row, trick: trick, reached: [], seen: [], conversions: 0, reads: {} };
    try {
      quiet(rows[row](v, o));
    } catch (e) {
      outcome.threw = String(e && e.message);
    }
    results.push(outcome);
  };
  Object.keys(rows).forEach(function (row) {
    /* PAGE_CODE */
    // A run with plain values names the row's fields.
    var fields = [];
    attempt(row, 'none', function (field, plain) {
      /* PAGE_CODE */
      if (fields.indexOf(field) < 0) fields.push(field);
      return plain;
    }, plainObject);
    fields.forEach(function (field) {
      /* PAGE_CODE */
      valueTricks.forEach(function (trick) {
        /* PAGE_CODE */
        attempt(row, trick + ' on ' + field, function (name, plain) {
          /* PAGE_CODE */
          return name === field ? hostile(trick, name, plain) : plain;
        }, plainObject);
      });
    });
    attempt(row, 'getter', plainValue, function (prefix, object) {
      /* PAGE_CODE */
      return withGetters('getter', prefix, object);
    });
  });
  // What page code gets once the calls go on (an answer, a transport's fallback) lands here.
  outcome = { row: 'later', trick: '', reached: [], seen: [], conversions: 0, reads: {} };
  results.push(outcome);
  return results;
};
