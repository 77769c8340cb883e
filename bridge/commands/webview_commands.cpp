// "webview": the web views (one per window, under the window's label), their place in the
// window, and the developer tools.
#include "bridge/commands/builtin_groups.h"

namespace tarmel::bridge {

namespace {

using Json = nlohmann::json;

// Two layers are unwrapped here: a failed read of the argument is passed on as an error, while a
// successful read without a value falls back to the web view that made the call.
Result<std::string> web_view_label(const CallContext& context, const Arguments& arguments) {
  auto label = arguments.optional_string("label");
  if (!label) return label.error();
  return label->value_or(context.caller.web_view_label);
}

}  // namespace

// The handlers hold shell by reference, so it must outlive the returned group.
std::shared_ptr<const CommandGroup> make_webview_commands(platform::WindowShell& shell) {
  auto group = std::make_shared<CommandGroup>("webview");
  group->add_sync("get_all_webviews", [&shell](const CallContext&, const Arguments&) {
    // Starting from an array makes the answer [] rather than null when there are no windows. For a
    // window "main" the entry is {"label": "main", "windowLabel": "main"}, since a web view goes
    // by its window's label.
    Json list = Json::array();
    for (const auto& label : shell.window_labels())
      list.push_back({{"label", label}, {"windowLabel", label}});
    return Result<Json>(std::move(list));
  });
  group->add_sync("webview_position",
                  [&shell](const CallContext& context, const Arguments& a) -> Result<Json> {
                    auto label = web_view_label(context, a);
                    if (!label) return label.error();
                    const auto state = shell.web_view_state(*label);
                    // A label for which the shell has no state ends here as an error, before the
                    // state is dereferenced below.
                    if (!state) return Error{"webview not found"};
                    return Json{{"x", state->position.x}, {"y", state->position.y}};
                  });
  group->add_sync("webview_size",
                  [&shell](const CallContext& context, const Arguments& a) -> Result<Json> {
                    auto label = web_view_label(context, a);
                    if (!label) return label.error();
                    const auto state = shell.web_view_state(*label);
                    if (!state) return Error{"webview not found"};
                    return Json{{"width", state->size.width}, {"height", state->size.height}};
                  });
  group->add_sync("internal_toggle_devtools",
                  [&shell](const CallContext& context, const Arguments& a) -> Result<Json> {
                    auto label = web_view_label(context, a);
                    if (!label) return label.error();
                    auto done = shell.toggle_devtools(*label);
                    if (!done) return done.error();
                    // The toggle yields no value, so success is answered with JSON null.
                    return Json(nullptr);
                  });
  return group;
}

}  // namespace tarmel::bridge
