#include "bridge/injected_scripts.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/answer_scripts.h"
#include "bridge/page_interface.h"
#include "platform/page_intrinsics.h"
#include "platform/protocol_urls.h"
#include "support/path/native_path.h"

namespace tarmel::bridge {

// The JavaScript sources, embedded at build time (cmake/EmbedScripts.cmake).
extern const std::string_view BRIDGE_OBJECT_SCRIPT;
extern const std::string_view TRANSPORT_SCRIPT;
extern const std::string_view METADATA_SCRIPT;
extern const std::string_view CORE_SCRIPT;
extern const std::string_view LINK_CLICK_SCRIPT;
extern const std::string_view PATH_SCRIPT;
extern const std::string_view EVENT_SCRIPT;
extern const std::string_view DRAG_REGION_SCRIPT;
extern const std::string_view DEVTOOLS_KEY_SCRIPT;

namespace {

constexpr std::string_view TEMPLATE_PREFIX = "__TEMPLATE_";
constexpr std::string_view TEMPLATE_SUFFIX = "__";

using TemplateValues = std::map<std::string, std::string, std::less<>>;

// Every value but the built-ins' record (a fixed expression of the build) is placed into the
// scripts as a JSON literal, so no label or name can change what a script does.
TemplateValues template_values(const InvokeKey& key, const platform::WebViewContext& web_view,
                               std::string_view bridge_pattern) {
  return {
      {"shell_flag", js_string_literal(SHELL_FLAG)},
      {"bridge_object", js_string_literal(BRIDGE_OBJECT)},
      {"invoke_key", js_string_literal(key.text())},
      {"serialize_hook", js_string_literal(SERIALIZE_HOOK)},
      {"callback_header", js_string_literal(CALLBACK_HEADER)},
      {"error_header", js_string_literal(ERROR_HEADER)},
      {"invoke_key_header", js_string_literal(INVOKE_KEY_HEADER)},
      {"response_header", js_string_literal(RESPONSE_HEADER)},
      {"invoke_key_field", js_string_literal(INVOKE_KEY_FIELD)},
      {"document_id_property", js_string_literal(DOCUMENT_ID_PROPERTY)},
      {"intrinsics_member", js_string_literal(platform::PAGE_INTRINSICS_MEMBER)},
      // The one value that is code, not a literal: the build's own fixed expression.
      {"intrinsics_script", platform::PAGE_INTRINSICS_SCRIPT},
      {"window_label", js_string_literal(web_view.window_label)},
      {"web_view_label", js_string_literal(web_view.web_view_label)},
      {"pattern", nlohmann::json{{"pattern", std::string(bridge_pattern)}}.dump()},
      {"pattern_property", js_string_literal(PATTERN_PROPERTY)},
      {"protocol_url_prefix", js_string_literal(platform::PROTOCOL_URL_PREFIX)},
      {"protocol_url_suffix", js_string_literal(platform::PROTOCOL_URL_SUFFIX)},
      {"listeners_function", js_string_literal(LISTENERS_FUNCTION)},
      {"listeners_object", js_string_literal(LISTENERS_OBJECT)},
      {"path_separator", js_string_literal(native_path::SEPARATOR)},
      {"path_delimiter", js_string_literal(native_path::DELIMITER)},
      {"event_support_object", js_string_literal(EVENT_SUPPORT_OBJECT)},
      {"drag_region_attribute", js_string_literal(DRAG_REGION_ATTRIBUTE)},
  };
}

// Replaces each __TEMPLATE_<name>__ with its value. Every name a script uses has a value;
// the injected-scripts test checks that none is left over.
std::string fill(std::string_view source, const TemplateValues& values) {
  std::string out;
  out.reserve(source.size() + 256);
  std::size_t pos = 0;
  while (true) {
    std::size_t start = source.find(TEMPLATE_PREFIX, pos);
    if (start == std::string_view::npos) break;
    std::size_t name_start = start + TEMPLATE_PREFIX.size();
    std::size_t name_end = source.find(TEMPLATE_SUFFIX, name_start);
    if (name_end == std::string_view::npos) break;
    auto value = values.find(source.substr(name_start, name_end - name_start));
    if (value == values.end()) {
      out.append(source.substr(pos, name_end + TEMPLATE_SUFFIX.size() - pos));
    } else {
      out.append(source.substr(pos, start - pos));
      out.append(value->second);
    }
    pos = name_end + TEMPLATE_SUFFIX.size();
  }
  out.append(source.substr(pos));
  return out;
}

// A command group's script runs in a function scope of its own; the "'use strict'" line that
// opens each group's source makes that function strict.
std::string group_script(std::string_view source, const TemplateValues& values) {
  return "(function () { " + fill(source, values) + " })();";
}

}  // namespace

std::vector<platform::UserScript> injected_scripts(const InvokeKey& key,
                                                   const platform::WebViewContext& web_view,
                                                   std::string_view bridge_pattern) {
  const TemplateValues values = template_values(key, web_view, bridge_pattern);
  return {
      {fill(BRIDGE_OBJECT_SCRIPT, values)},
      {fill(TRANSPORT_SCRIPT, values)},
      {fill(METADATA_SCRIPT, values)},
      {fill(CORE_SCRIPT, values)},
      {group_script(LINK_CLICK_SCRIPT, values)},
      {group_script(PATH_SCRIPT, values)},
      {group_script(EVENT_SCRIPT, values)},
      {group_script(DRAG_REGION_SCRIPT, values)},
      {group_script(DEVTOOLS_KEY_SCRIPT, values)},
  };
}

}  // namespace tarmel::bridge
