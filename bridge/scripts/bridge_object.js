// Defines the shell flag and, unless a previous script of this document already did, the
// bridge object. Each placeholder is filled in with a JSON literal by the shell. Like every
// script the shell puts into a page, it runs in a strict function of its own.
(function () {
  'use strict';
  Object.defineProperty(window, __TEMPLATE_shell_flag__, { value: true });

  if (!window[__TEMPLATE_bridge_object__]) {
    Object.defineProperty(window, __TEMPLATE_bridge_object__, { value: { plugins: {} } });
  }
})();
