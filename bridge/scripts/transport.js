// The bridge object's postMessage: sends one call to the shell. Calls go to the "ipc"
// custom protocol first; once a request fails (network error, blocked scheme, content
// security policy) or its answer cannot be decoded, the document posts its calls as
// messages for the rest of its life.
(function () {
  const bridge = window[__TEMPLATE_bridge_object__];
  const invokeKey = __TEMPLATE_invoke_key__;
  const serializeHook = __TEMPLATE_serialize_hook__;
  const callbackHeader = __TEMPLATE_callback_header__;
  const errorHeader = __TEMPLATE_error_header__;
  const invokeKeyHeader = __TEMPLATE_invoke_key_header__;
  const responseHeader = __TEMPLATE_response_header__;
  const invokeKeyField = __TEMPLATE_invoke_key_field__;
  let customProtocolIpcFailed = false;

  // Byte payloads travel as the raw request body; everything else as JSON text.
  function encodePayload(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload };
    }
    if (Array.isArray(payload)) {
      // An array of numbers is a byte payload: send its bytes, not its text.
      return { contentType: 'application/octet-stream', data: new Uint8Array(payload) };
    }
    const data = JSON.stringify(payload, function (_key, value) {
      if (value instanceof Map) {
        return Object.fromEntries(value.entries());
      }
      if (value instanceof Uint8Array) {
        return Array.from(value);
      }
      if (value instanceof ArrayBuffer) {
        return Array.from(new Uint8Array(value));
      }
      if (value !== null && typeof value === 'object' && typeof value[serializeHook] === 'function') {
        return value[serializeHook]();
      }
      return value;
    });
    return { contentType: 'application/json', data: data };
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

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message;

    if (!customProtocolIpcFailed) {
      const { contentType, data } = encodePayload(payload);
      const headers = new Headers((options && options.headers) || {});
      headers.set('Content-Type', contentType);
      headers.set(callbackHeader, String(callback));
      headers.set(errorHeader, String(error));
      headers.set(invokeKeyHeader, invokeKey);
      fetch(bridge.convertFileSrc(cmd, 'ipc'), { method: 'POST', body: data, headers: headers })
        .then((response) => decodeResponse(response, callback, error))
        .then(
          ([target, value]) => {
            bridge.runCallback(target, value);
          },
          (reason) => {
            console.warn(
              'The shell\'s custom protocol failed; this page uses the message interface from now on.',
              reason
            );
            customProtocolIpcFailed = true;
            sendIpcMessage(message);
          }
        );
      return;
    }

    const envelope = {
      cmd: cmd,
      callback: callback,
      error: error,
      options: Object.assign({}, options, { customProtocolIpcBlocked: customProtocolIpcFailed }),
      payload: payload,
    };
    envelope[invokeKeyField] = invokeKey;
    window.ipc.postMessage(encodePayload(envelope).data);
  }

  Object.defineProperty(bridge, 'postMessage', { value: sendIpcMessage });
})();
