// "window": what a page may read about a window, the maximise toggle and dragging. Every
// command takes an optional "label"; without it, the calling window is meant.
#include "bridge/commands/builtin_groups.h"

namespace tarmel::bridge {

namespace {

using Json = nlohmann::json;
using platform::WindowState;

// The nested braces make a JSON object out of key and value pairs: x 10 and y 20 give {"x": 10,
// "y": 20}.
Json position_json(platform::PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
Json size_json(platform::PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

// A missing monitor becomes JSON null, so the monitor commands can answer that there is none
// without failing the call.
Json monitor_json(const std::optional<platform::Monitor>& m) {
  if (!m) return nullptr;
  return {{"name", m->name},
          {"position", position_json(m->position)},
          {"size", size_json(m->size)},
          {"scaleFactor", m->scale_factor}};
}

// The label is only resolved here, not looked up; whether such a window exists is left to the
// handler that uses it. An argument that cannot be read is an error and does not fall back to the
// calling window.
Result<std::string> window_label(const CallContext& context, const Arguments& arguments) {
  auto label = arguments.optional_string("label");
  if (!label) return label.error();
  return label->value_or(context.caller.window_label);
}

// A command that reads one value from the window's state.
using StateReader = Json (*)(const WindowState&);

// make_window_commands registers one command per row, all with the same handler code, so a new
// readable value needs only a new row. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer StateReader.
const std::pair<const char*, StateReader> STATE_COMMANDS[] = {
    {"title", [](const WindowState& s) { return Json(s.title); }},
    {"scale_factor", [](const WindowState& s) { return Json(s.scale_factor); }},
    {"inner_position", [](const WindowState& s) { return position_json(s.inner_position); }},
    {"outer_position", [](const WindowState& s) { return position_json(s.outer_position); }},
    {"inner_size", [](const WindowState& s) { return size_json(s.inner_size); }},
    {"outer_size", [](const WindowState& s) { return size_json(s.outer_size); }},
    {"is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); }},
    {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
    {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
    {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
    {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
    {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
    {"is_maximizable", [](const WindowState& s) { return Json(s.maximizable); }},
    {"is_minimizable", [](const WindowState& s) { return Json(s.minimizable); }},
    {"is_closable", [](const WindowState& s) { return Json(s.closable); }},
    {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
    {"is_enabled", [](const WindowState& s) { return Json(s.enabled); }},
    {"is_always_on_top", [](const WindowState& s) { return Json(s.always_on_top); }},
    {"theme",
     [](const WindowState& s) {
       // A theme other than Dark is reported as "light".
       return Json(s.theme == platform::Theme::Dark ? "dark" : "light");
     }},
};

// A command that asks the window shell to do something with the window.
using WindowAction = Result<void> (platform::WindowShell::*)(std::string_view);

// These are member function pointers, called on the shell given to make_window_commands. An action
// added here must take just the label and return Result<void>, since the shared handler answers
// null on success.
const std::pair<const char*, WindowAction> ACTION_COMMANDS[] = {
    {"internal_toggle_maximize", &platform::WindowShell::toggle_maximize},
    {"start_dragging", &platform::WindowShell::start_dragging},
};

// The left and top edges belong to the monitor, the right and bottom edges do not, so a point on
// the border of two adjoining monitors falls in only one. With position x 0 and width 1920, x
// 1919.5 is inside and 1920 is not; a neighbour that starts at 1920 takes it.
bool contains(const platform::Monitor& m, double x, double y) {
  return x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width &&
         y < m.position.y + m.size.height;
}

}  // namespace

std::shared_ptr<const CommandGroup> make_window_commands(platform::WindowShell& shell) {
  auto group = std::make_shared<CommandGroup>("window");
  // Each handler copies the function pointer out of its row but holds shell by reference, so shell
  // must outlive the group.
  for (const auto& [command, read] : STATE_COMMANDS)
    group->add_sync(
        command,
        [&shell, read = read](const CallContext& context, const Arguments& a) -> Result<Json> {
          auto label = window_label(context, a);
          if (!label) return label.error();
          const auto state = shell.window_state(*label);
          if (!state) return Error{"window not found"};
          return read(*state);
        });
  for (const auto& [command, action] : ACTION_COMMANDS)
    group->add_sync(
        command,
        [&shell, action = action](const CallContext& context, const Arguments& a) -> Result<Json> {
          auto label = window_label(context, a);
          if (!label) return label.error();
          auto done = (shell.*action)(*label);
          if (!done) return done.error();
          return Json(nullptr);
        });
  group->add_sync("get_all_windows", [&shell](const CallContext&, const Arguments&) {
    return Result<Json>(Json(shell.window_labels()));
  });
  group->add_sync("current_monitor",
                  [&shell](const CallContext& context, const Arguments& a) -> Result<Json> {
                    auto label = window_label(context, a);
                    if (!label) return label.error();
                    // When the shell reports no monitor for the label the answer is null, unlike
                    // the state commands, which fail if they get no state.
                    return monitor_json(shell.monitor_of_window(*label));
                  });
  group->add_sync("primary_monitor", [&shell](const CallContext&, const Arguments&) {
    return Result<Json>(monitor_json(shell.primary_monitor()));
  });
  group->add_sync("available_monitors", [&shell](const CallContext&, const Arguments&) {
    // Stays [] when the shell reports no monitors.
    Json list = Json::array();
    for (const auto& m : shell.monitors()) list.push_back(monitor_json(m));
    return Result<Json>(std::move(list));
  });
  group->add_sync("monitor_from_point",
                  [&shell](const CallContext&, const Arguments& a) -> Result<Json> {
                    auto x = a.number("x");
                    if (!x) return x.error();
                    auto y = a.number("y");
                    if (!y) return y.error();
                    // Where monitors overlap, the first in the shell's order wins; a point outside
                    // all of them is answered with null.
                    for (const auto& m : shell.monitors())
                      if (contains(m, *x, *y)) return monitor_json(m);
                    return Json(nullptr);
                  });
  group->add_sync("cursor_position",
                  [&shell](const CallContext&, const Arguments&) -> Result<Json> {
                    const auto position = shell.cursor_position();
                    // A missing cursor position is an error here, not null as for a missing
                    // monitor.
                    if (!position) return Error{"cursor position is not available"};
                    return position_json(*position);
                  });
  return group;
}

}  // namespace tarmel::bridge
