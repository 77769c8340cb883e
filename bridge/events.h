// Event names, event targets and the scripts by which the shell registers and delivers events
// in a page.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace tarmel::bridge {

// The inner text of the bad-arguments failure for an invalid event name.
inline constexpr std::string_view INVALID_EVENT_NAME_TEXT =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Letters and digits of any script and "-", "/", ":", "_"; the empty name passes. Such a name
// holds no quote, backslash or line break, so it may stand between quotes in a script.
bool is_valid_event_name(std::string_view name);

// Whom an event is for, or whom a listener listens to.
struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // every kind but Any and App

  // {"kind": "Window", "label": "main"}
  static Result<EventTarget> from_json(const nlohmann::json& value);
  nlohmann::json to_json() const;
};

// Whether a listener registered with target `listener` receives an event emitted to `emitted`.
// An event for Any, or a listener for Any, always matches; App matches App; a labelled emit
// reaches listeners of the same label whose kind it covers: Window reaches Window and
// WebviewWindow listeners, Webview reaches Webview and WebviewWindow listeners, WebviewWindow
// and AnyLabel reach every labelled listener; an AnyLabel listener takes every labelled emit of
// its label.
bool event_target_matches(const EventTarget& emitted, const EventTarget& listener);

// The script that records a listener in the page's listeners object.
std::string listen_script(std::string_view event, std::uint32_t listener_id,
                          const EventTarget& target, std::uint32_t handler_id);

// The script that delivers one event to the listeners `ids` of a page.
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids);

}  // namespace tarmel::bridge
