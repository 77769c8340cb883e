// Opens links that ask for a new window with the desktop's default handler instead.
'use strict';
const bridge = window[__TEMPLATE_bridge_object__];
const OPENABLE_PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

window.addEventListener('click', function (event) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
    return;
  }
  const anchor = event
    .composedPath()
    .find((node) => node instanceof Node && node.nodeName.toUpperCase() === 'A');
  if (!anchor || !anchor.href) {
    return;
  }
  if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) {
    return;
  }
  let url;
  try {
    url = new URL(anchor.href);
  } catch (_) {
    return;
  }
  if (OPENABLE_PROTOCOLS.includes(url.protocol)) {
    event.preventDefault();
    bridge.invoke('plugin:opener|open_url', { url: url });
  }
});
