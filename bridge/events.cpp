/*
 * Decides which listeners an event reaches and builds the JavaScript that registers listeners and
 * hands events to them. A target is read from JSON by from_json, compared with the target of an
 * emit by event_target_matches, and turned back into JSON when listen_script places it in a page.
 * One table of kind names serves both directions, so a written name reads back as the same kind.
 * The functions share no mutable state.
 */
#include "bridge/events.h"

#include <array>
#include <utility>

#include "bridge/answer_scripts.h"
#include "bridge/invoke_answer.h"
#include "bridge/page_interface.h"
#include "support/label_rule.h"

namespace tarmel::bridge {

// Page functions, embedded at build time (cmake/EmbedScripts.cmake).
extern const std::string_view LISTEN_SCRIPT;

namespace {

using Kind = EventTarget::Kind;

// A new Kind needs a row here; without it from_json refuses the name and to_json leaves out
// "kind".
constexpr std::array<std::pair<Kind, std::string_view>, 6> KIND_NAMES = {{
    {Kind::Any, "Any"},
    {Kind::AnyLabel, "AnyLabel"},
    {Kind::App, "App"},
    {Kind::Window, "Window"},
    {Kind::Webview, "Webview"},
    {Kind::WebviewWindow, "WebviewWindow"},
}};

bool has_label(Kind kind) { return kind != Kind::Any && kind != Kind::App; }

// Which listener kinds a labelled emit reaches.
bool covers(Kind emitted, Kind listener) {
  // Labels are not compared here: event_target_matches has already found them equal and accepts an
  // AnyLabel listener without needing this answer.
  switch (emitted) {
    case Kind::Window:
      return listener == Kind::Window || listener == Kind::WebviewWindow;
    case Kind::Webview:
      return listener == Kind::Webview || listener == Kind::WebviewWindow;
    case Kind::WebviewWindow:
    case Kind::AnyLabel:
      return has_label(listener);
    default:
      return false;
  }
}

}  // namespace

bool is_valid_event_name(std::string_view name) { return is_valid_label(name); }

Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  if (!value.is_object())
    return Error{"invalid type: " + std::string(value.type_name()) +
                 ", expected an event target object"};
  const auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return Error{"missing field `kind`"};
  for (const auto& [k, name] : KIND_NAMES) {
    if (*kind != name) continue;
    EventTarget target{k, {}};
    // A label sent with Any or App is ignored, while {"kind": "Window"} alone is refused.
    if (has_label(k)) {
      const auto label = value.find("label");
      if (label == value.end() || !label->is_string()) return Error{"missing field `label`"};
      target.label = label->get<std::string>();
    }
    return target;
  }
  // The names in this text are written by hand and have to follow KIND_NAMES.
  return Error{"unknown variant `" + kind->get<std::string>() +
               "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
               "`WebviewWindow`"};
}

nlohmann::json EventTarget::to_json() const {
  nlohmann::json out;
  for (const auto& [k, name] : KIND_NAMES)
    if (k == kind) out["kind"] = name;
  if (has_label(kind)) out["label"] = label;
  return out;
}

bool event_target_matches(const EventTarget& emitted, const EventTarget& listener) {
  // Any and App are settled before the labels are compared, because they carry none. An emit to
  // Window "main" gets past all three checks for a WebviewWindow listener "main" and matches; for
  // a Webview listener "main" covers says no.
  if (emitted.kind == Kind::Any || listener.kind == Kind::Any) return true;
  if (emitted.kind == Kind::App || listener.kind == Kind::App) return emitted.kind == listener.kind;
  if (emitted.label != listener.label) return false;
  return listener.kind == Kind::AnyLabel || covers(emitted.kind, listener.kind);
}

std::string listen_script(std::string_view event, std::uint32_t listener_id,
                          const EventTarget& target, std::uint32_t handler_id) {
  return page_function_call(LISTEN_SCRIPT, {LISTENERS_OBJECT, std::string(event), listener_id,
                                            target.to_json(), handler_id});
}

// The event name goes between quotes unescaped, so it must have passed is_valid_event_name;
// payload_json is placed as an expression, so it must be JSON text. The ids 3 and 7 become [3,7].
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids) {
  std::string id_list = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) id_list += ",";
    id_list += std::to_string(ids[i]);
  }
  id_list += "]";
  // The fn && test makes a page without the listeners function ignore the event instead of
  // throwing.
  std::string out = "(function () { const fn = ";
  out += window_property(LISTENERS_FUNCTION);
  out += "; fn && fn({event: '";
  out += event;
  out += "', payload: ";
  out += escape_line_separators(payload_json);
  out += "}, ";
  out += id_list;
  out += ") })()";
  return out;
}

}  // namespace tarmel::bridge
