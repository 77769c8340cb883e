// Path constants of this platform.
'use strict';
Object.defineProperty(window[__TEMPLATE_bridge_object__].plugins, 'path', {
  value: { sep: __TEMPLATE_path_separator__, delimiter: __TEMPLATE_path_delimiter__ },
});
