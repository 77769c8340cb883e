// The built-ins through which the page bridge's transport sends a call, taken from a page's
// script realm while it is new. A realm can outlive its first document: when a pop-up's first,
// empty document is replaced by a page of the same origin, the engine keeps its window, and
// with it every built-in that the opener may have replaced on that window meanwhile. So the
// back end takes this record when the realm is created, before any script of a page has run
// in it, and hands it to the page on the host message object (window.ipc) under
// PAGE_INTRINSICS_MEMBER, frozen like the rest of that object. Where a back end cannot do so,
// the transport takes the record itself when it is injected. Toolkit-free: plain text that
// each back end evaluates in the page.
#pragma once

namespace tarmel::platform {

// Member of the host message object that holds the record.
inline constexpr char PAGE_INTRINSICS_MEMBER[] = "intrinsics";

// A JavaScript expression whose value is the record: a frozen object without prototype. The
// functions are to be called unbound; `uncurry(f)(self, ...args)` calls f on self.
inline constexpr char PAGE_INTRINSICS_SCRIPT[] = R"js((function () {
  'use strict';
  const uncurry = Function.prototype.bind.call(Function.prototype.bind, Function.prototype.call);
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get);
  return Object.freeze({
    __proto__: null,
    uncurry: uncurry,
    fetch: window.fetch,
    Headers: window.Headers,
    headersForEach: uncurry(window.Headers.prototype.forEach),
    headersAppend: uncurry(window.Headers.prototype.append),
    stringify: JSON.stringify,
    toLowerCase: uncurry(String.prototype.toLowerCase),
    sliceText: uncurry(String.prototype.slice),
    then: uncurry(Promise.prototype.then),
    isArray: Array.isArray,
    isView: ArrayBuffer.isView,
    arrayFrom: Array.from,
    objectKeys: Object.keys,
    objectAssign: Object.assign,
    fromEntries: Object.fromEntries,
    ownDescriptor: Object.getOwnPropertyDescriptor,
    defineProperty: Object.defineProperty,
    mapEntries: uncurry(Map.prototype.entries),
    mapSize: getter(Map.prototype, 'size'),
    bufferLength: getter(ArrayBuffer.prototype, 'byteLength'),
    typedArrayName: getter(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag),
    Uint8Array: Uint8Array,
    getRandomValues: uncurry(window.crypto.getRandomValues),
    crypto: window.crypto,
    String: String,
    TypeError: TypeError,
  });
})())js";

}  // namespace tarmel::platform
