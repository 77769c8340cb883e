// The bridge object's postMessage: sends one call to the shell. Calls go to the "ipc"
// custom protocol first; once a request fails (network error, blocked scheme, content
// security policy) or its answer cannot be decoded, the document posts its calls as
// messages for the rest of its life.
//
// The invoke key must never reach the page's own code. The page's scripts run after this one
// and may replace any global or poison any prototype, so everything that touches the key or a
// value that holds it comes from a record of the built-ins as the engine made them: the
// functions are called unbound, the objects that carry the key have no prototype (nothing
// inherited is looked up on them), and the serialisation hook is read only as an own property.
// The record is the one the shell took when this window's script realm was created, which the
// host message object carries: the realm may be older than this document (a pop-up keeps the
// window of its first, empty document, on which its opener could replace built-ins). Without
// it, the record is taken now.
//
// Every function here is in strict mode: the engine then hands none of them to page code that
// they call (as the `caller` of a page function, or through a stack-trace API), and none
// carries a live `arguments` that page code could read. Values from the page are never turned
// into text implicitly: that would call the page's toString, valueOf or Symbol.toPrimitive with
// this script's functions on the stack. Ids and names must be strings or numbers, and each
// field of what the page hands over is read once, into a record of the transport's own.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_object__];
  const invokeKey = __TEMPLATE_invoke_key__;
  const serializeHook = __TEMPLATE_serialize_hook__;
  const callbackHeader = __TEMPLATE_callback_header__;
  const errorHeader = __TEMPLATE_error_header__;
  const invokeKeyHeader = __TEMPLATE_invoke_key_header__;
  const responseHeader = __TEMPLATE_response_header__;
  const invokeKeyField = __TEMPLATE_invoke_key_field__;
  const documentIdProperty = __TEMPLATE_document_id_property__;
  const JSON_TYPE = 'application/json';
  const BYTES_TYPE = 'application/octet-stream';
  let customProtocolIpcFailed = false;

  const host = window.ipc;
  const hostIntrinsics = host && host[__TEMPLATE_intrinsics_member__];
  const {
    // `uncurry(f)(self, ...args)` calls f on self, whatever the page does to Function.prototype.
    uncurry,
    fetch: fetchFunction,
    Headers: HeadersConstructor,
    headersForEach,
    stringify,
    toLowerCase,
    then,
    isArray,
    isView,
    arrayFrom,
    objectKeys,
    objectAssign,
    fromEntries,
    ownDescriptor,
    defineProperty,
    mapEntries,
    mapSize,
    bufferLength,
    typedArrayName,
    Uint8Array: Uint8ArrayConstructor,
    getRandomValues,
    crypto,
    String: StringFunction,
    TypeError: TypeErrorConstructor,
    headersAppend,
    sliceText,
  } = hostIntrinsics || __TEMPLATE_intrinsics_script__;
  const postToHost = host && host.postMessage;

  // This document's name. An answer to a posted message is a script that the shell evaluates
  // in whatever document its web view shows when the script arrives; it runs only where the
  // bridge object carries the name of the document that asked.
  const documentId = arrayFrom(getRandomValues(crypto, new Uint32Array(4)), (n) =>
    ('0000000' + n.toString(16)).slice(-8)
  ).join('');
  defineProperty(bridge, documentIdProperty, { value: documentId });

  // Brand checks that ask the value's internal slots, not its (replaceable) prototype chain.
  function isMap(value) {
    try {
      mapSize(value);
      return true;
    } catch (_) {
      return false;
    }
  }
  function isArrayBuffer(value) {
    try {
      bufferLength(value);
      return true;
    } catch (_) {
      return false;
    }
  }
  function isObject(value) {
    return value !== null && (typeof value === 'object' || typeof value === 'function');
  }

  function replacer(_key, value) {
    if (!isObject(value)) {
      return value;
    }
    if (isMap(value)) {
      return fromEntries(mapEntries(value));
    }
    if (isView(value) && typedArrayName(value) === 'Uint8Array') {
      return arrayFrom(value);
    }
    if (isArrayBuffer(value)) {
      return arrayFrom(new Uint8ArrayConstructor(value));
    }
    const hook = ownDescriptor(value, serializeHook);
    if (hook && typeof hook.value === 'function') {
      return uncurry(hook.value)(value);
    }
    return value;
  }

  // Byte payloads travel as the raw request body; everything else as JSON text. Encoded once,
  // when the page hands the call over, so that a transport's fallback reads nothing again.
  function encodePayload(payload) {
    if (isArrayBuffer(payload) || isView(payload)) {
      return { __proto__: null, contentType: BYTES_TYPE, data: payload };
    }
    if (isArray(payload)) {
      // An array of numbers is a byte payload: send its bytes, not its text.
      return { __proto__: null, contentType: BYTES_TYPE, data: pageBytes(payload) };
    }
    return { __proto__: null, contentType: JSON_TYPE, data: stringify(payload, replacer) };
  }

  // The numbers of a page's array as bytes, each element read once.
  function pageBytes(array) {
    const length = array.length;
    const bytes = new Uint8ArrayConstructor(length);
    for (let i = 0; i < length; i++) {
      const value = array[i];
      if (typeof value !== 'number') {
        throw new TypeErrorConstructor('a byte payload holds numbers only');
      }
      bytes[i] = value;
    }
    return bytes;
  }

  // The JSON text of an encoded payload, for a posted message.
  function payloadJson(encoded) {
    return encoded.contentType === JSON_TYPE ? encoded.data : stringify(encoded.data, replacer);
  }

  // A text or number from the page as it is; anything else is refused before any of its code
  // could run.
  function pageScalar(value, what) {
    if (typeof value === 'string' || typeof value === 'number') {
      return value;
    }
    throw new TypeErrorConstructor(what + ' must be a string or a number');
  }

  // Whether `value` is a Headers object of the engine (asked of its internal slots).
  function isHeaders(value) {
    try {
      headersForEach(value, () => {});
      return true;
    } catch (_) {
      return false;
    }
  }

  // The page's headers (a Headers object, a list of name-value pairs or a record) copied into a
  // record of the transport's own, names as the engine's Headers writes them: each entry read
  // once, each name and value a string or number.
  function headerRecord(pageHeaders) {
    const record = { __proto__: null };
    headersForEach(pageHeaderList(pageHeaders), (value, name) => {
      record[name] = value;
    });
    return record;
  }

  function pageHeaderList(pageHeaders) {
    const list = new HeadersConstructor();
    if (pageHeaders === undefined || pageHeaders === null) {
      return list;
    }
    if (!isObject(pageHeaders)) {
      throw new TypeErrorConstructor('headers must be an object');
    }
    if (isHeaders(pageHeaders)) {
      headersForEach(pageHeaders, (value, name) => headersAppend(list, name, value));
      return list;
    }
    if (isArray(pageHeaders)) {
      const length = pageHeaders.length;
      for (let i = 0; i < length; i++) {
        const pair = pageHeaders[i];
        if (!isObject(pair)) {
          throw new TypeErrorConstructor('a header must be a name-value pair');
        }
        const name = pageScalar(pair[0], 'a header name');
        headersAppend(list, StringFunction(name), StringFunction(pageScalar(pair[1], 'a header value')));
      }
      return list;
    }
    const names = objectKeys(pageHeaders);
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      headersAppend(list, name, StringFunction(pageScalar(pageHeaders[name], 'a header value')));
    }
    return list;
  }

  // The page's own headers (a record of headerRecord), then the four of the bridge, which
  // replace any of the same name.
  function requestHeaders(pageHeaders, contentType, callback, error) {
    const bridgeHeaders = { __proto__: null };
    bridgeHeaders['Content-Type'] = contentType;
    bridgeHeaders[callbackHeader] = StringFunction(callback);
    bridgeHeaders[errorHeader] = StringFunction(error);
    bridgeHeaders[invokeKeyHeader] = invokeKey;
    const bridgeNames = objectKeys(bridgeHeaders);
    const replaced = { __proto__: null };
    for (let i = 0; i < bridgeNames.length; i++) {
      replaced[toLowerCase(bridgeNames[i])] = true;
    }
    const headers = { __proto__: null };
    const pageNames = pageHeaders ? objectKeys(pageHeaders) : [];
    for (let i = 0; i < pageNames.length; i++) {
      const name = pageNames[i];
      if (!replaced[toLowerCase(name)]) {
        headers[name] = pageHeaders[name];
      }
    }
    return objectAssign(headers, bridgeHeaders);
  }

  function decodeResponse(response, callback, error) {
    const target = response.headers.get(responseHeader) === 'ok' ? callback : error;
    const mediaType = (response.headers.get('Content-Type') || '').split(',')[0].split(';')[0].trim();
    switch (mediaType) {
      case 'application/json':
        return response.json().then((value) => [target, value]);
      case 'text/plain':
        return response.text().then((value) => [target, value]);
      default:
        return response.arrayBuffer().then((value) => [target, value]);
    }
  }

  // One call as the page handed it, each field read once: the command and the callback ids
  // checked, the options copied into a record of the transport's own.
  function readCall(message) {
    if (!isObject(message)) {
      throw new TypeErrorConstructor('a call must be an object');
    }
    const { cmd, callback, error, payload, options } = message;
    if (typeof cmd !== 'string') {
      throw new TypeErrorConstructor('the command must be a string');
    }
    const pageOptions = objectAssign({ __proto__: null }, isObject(options) ? options : null);
    if (pageOptions.headers !== undefined && pageOptions.headers !== null) {
      pageOptions.headers = headerRecord(pageOptions.headers);
    }
    return {
      __proto__: null,
      cmd: cmd,
      callback: pageScalar(callback, 'the callback id'),
      error: pageScalar(error, 'the error id'),
      payload: encodePayload(payload),
      options: pageOptions,
    };
  }

  function sendIpcMessage(message) {
    send(readCall(message));
  }

  function send(call) {
    const { cmd, callback, error, payload, options } = call;

    if (!customProtocolIpcFailed) {
      const { contentType, data } = payload;
      const init = {
        __proto__: null,
        method: 'POST',
        body: data,
        headers: requestHeaders(options.headers, contentType, callback, error),
      };
      const answered = then(fetchFunction(bridge.convertFileSrc(cmd, 'ipc'), init), (response) =>
        decodeResponse(response, callback, error)
      );
      then(
        answered,
        ([target, value]) => {
          bridge.runCallback(target, value);
        },
        (reason) => {
          console.warn(
            'The shell\'s custom protocol failed; this page uses the message interface from now on.',
            reason
          );
          customProtocolIpcFailed = true;
          send(call);
        }
      );
      return;
    }

    // The message's text: the payload's JSON, then the envelope's own members, which hold
    // nothing of the page's but the option fields it copied.
    const envelope = {
      __proto__: null,
      cmd: cmd,
      callback: callback,
      error: error,
      options: objectAssign({ __proto__: null }, options, {
        customProtocolIpcBlocked: customProtocolIpcFailed,
        [documentIdProperty]: documentId,
      }),
    };
    envelope[invokeKeyField] = invokeKey;
    const members = sliceText(stringify(envelope, replacer), 1);
    const payloadText = payloadJson(payload);
    postToHost(payloadText === undefined ? '{' + members : '{"payload":' + payloadText + ',' + members);
  }

  defineProperty(bridge, 'postMessage', { value: sendIpcMessage });
})();
