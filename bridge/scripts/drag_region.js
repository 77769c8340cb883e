// Elements marked as a drag region move the window on a press and toggle its maximised
// state on a double press.
'use strict';
const dragAttribute = __TEMPLATE_drag_region_attribute__;

document.addEventListener('mousedown', function (event) {
  const target = event.target;
  if (!(target instanceof Element) || !target.hasAttribute(dragAttribute)) {
    return;
  }
  if (target.getAttribute(dragAttribute) === 'false') {
    return;
  }
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
  window[__TEMPLATE_bridge_object__].invoke('plugin:window|' + command);
});
