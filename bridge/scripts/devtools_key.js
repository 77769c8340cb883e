// Ctrl+Shift+I asks the shell to toggle the developer tools.
'use strict';
function installDevtoolsKey() {
  document.addEventListener('keydown', function (event) {
    if (event.ctrlKey && event.shiftKey && event.code === 'KeyI') {
      window[__TEMPLATE_bridge_object__].invoke('plugin:webview|internal_toggle_devtools');
    }
  });
}

if (document.readyState === 'interactive' || document.readyState === 'complete') {
  installDevtoolsKey();
} else {
  window.addEventListener('DOMContentLoaded', installDevtoolsKey, true);
}
