// Defines the shell flag and, unless a previous script of this document already did, the
// bridge object. Values named __TEMPLATE_...__ are filled in as JSON literals by the shell.
Object.defineProperty(window, __TEMPLATE_shell_flag__, { value: true });

if (!window[__TEMPLATE_bridge_object__]) {
  Object.defineProperty(window, __TEMPLATE_bridge_object__, { value: { plugins: {} } });
}
