// Names that the shell and the page side of the bridge (the injected scripts and any page-side
// client code) must use alike. Each is defined here and nowhere else.
#pragma once

#include <string_view>

namespace tarmel::bridge {

// Global object of the bridge in every page; carries invoke, runCallback, ...
inline constexpr std::string_view BRIDGE_OBJECT = "__TARMEL_INTERNALS__";
// Global flag that tells a page it runs inside the shell.
inline constexpr std::string_view SHELL_FLAG = "isTarmel";

// Prefix word of the bridge's HTTP headers and of the invoke-key field of posted messages.
inline constexpr std::string_view HEADER_PREFIX = "Tarmel";
inline constexpr std::string_view CALLBACK_HEADER = "Tarmel-Callback";
inline constexpr std::string_view ERROR_HEADER = "Tarmel-Error";
inline constexpr std::string_view INVOKE_KEY_HEADER = "Tarmel-Invoke-Key";
inline constexpr std::string_view RESPONSE_HEADER = "Tarmel-Response";
inline constexpr std::string_view CHANNEL_ID_HEADER = "Tarmel-Channel-Id";
// Member of a posted message that carries the invoke key.
inline constexpr std::string_view INVOKE_KEY_FIELD = "__TARMEL_INVOKE_KEY__";
// Member of the bridge object that names its document: a random text made when the document
// starts. Posted messages carry it in their options under the same name, and the answer to
// one runs only in the document of that name.
inline constexpr std::string_view DOCUMENT_ID_PROPERTY = "__TARMEL_DOCUMENT_ID__";

// The internal command by which a page collects a large answer.
inline constexpr std::string_view CHANNEL_GROUP = "__TARMEL_CHANNEL__";
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__TARMEL_CHANNEL__|fetch";

// Prefix of the names of the events that the window shell itself emits ("tarmel://resized").
inline constexpr std::string_view SHELL_EVENT_PREFIX = "tarmel://";

// Page globals of the event support: the listeners object and the dispatch function.
inline constexpr std::string_view LISTENERS_OBJECT = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view LISTENERS_FUNCTION =
    "__internal_unstable_listeners_function_id__";

}  // namespace tarmel::bridge

namespace tarmel::bridge {

// Member of the bridge object that holds the frozen pattern descriptor.
inline constexpr std::string_view PATTERN_PROPERTY = "__TARMEL_PATTERN__";
// Global object with `unregisterListener`, used by page-side event code.
inline constexpr std::string_view EVENT_SUPPORT_OBJECT = "__TARMEL_EVENT_PLUGIN_INTERNALS__";
// A payload object with a function under this name is sent as that function's result.
inline constexpr std::string_view SERIALIZE_HOOK = "__TARMEL_TO_IPC_KEY__";
// Elements with this attribute (and a value other than "false") drag the window.
inline constexpr std::string_view DRAG_REGION_ATTRIBUTE = "data-tarmel-drag-region";

}  // namespace tarmel::bridge
