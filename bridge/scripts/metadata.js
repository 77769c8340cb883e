// Tells the page which window and web view it is shown in.
(function () {
  'use strict';
  Object.defineProperty(window[__TEMPLATE_bridge_object__], 'metadata', {
    value: {
      currentWindow: { label: __TEMPLATE_window_label__ },
      currentWebview: { label: __TEMPLATE_web_view_label__ },
    },
  });
})();
