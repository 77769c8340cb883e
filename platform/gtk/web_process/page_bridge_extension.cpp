// The shell's web process extension. It gives every frame's document the host message function
// `window.ipc.postMessage` and hands each posted string to the UI process together with what the
// engine says about the posting document at that moment: its URL, whether it is the top-level
// document, and whether it is still the document its frame shows. The page cannot change these:
// they come from the frame, not from anything the page's scripts can reach.
#include <webkit2/webkit-web-extension.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/gtk/posted_message_channel.h"
#include "platform/page_intrinsics.h"
#include "platform/web_view/scripted_print.h"
#include "platform/web_view_hooks.h"

namespace {

using tarmel::platform::PAGE_INTRINSICS_MEMBER;
using tarmel::platform::PAGE_INTRINSICS_SCRIPT;
using tarmel::platform::posted_message_too_large;
using tarmel::platform::posted_message_too_large_text;
using tarmel::platform::print_refusal_line;
using tarmel::platform::PrintVerdict;
using tarmel::platform::ScriptedPrintGate;
using tarmel::platform::UNKEYED_CALL_REFUSAL_LINE;
using tarmel::platform::UNKEYED_CHECK_FROM_BYTES;
using tarmel::platform::gtk::CREATOR_ORIGIN_MESSAGE_NAME;
using tarmel::platform::gtk::CREATOR_ORIGIN_REPLY_FORMAT;
using tarmel::platform::gtk::EXTENSION_START_FORMAT;
using tarmel::platform::gtk::FORGET_OPENER_MESSAGE_NAME;
using tarmel::platform::gtk::POSTED_MESSAGE_FORMAT;
using tarmel::platform::gtk::POSTED_MESSAGE_NAME;

// The ERP's origin, serialised as the engine writes a document's origin; the window shell hands
// it over when the extension starts.
std::string& erp_origin() {
  static std::string origin;
  return origin;
}

// The text that every genuine page call carries (WebViewHooks::call_mark), handed over with the
// ERP's origin; empty: every call goes to the shell.
std::string& call_mark() {
  static std::string mark;
  return mark;
}

// Whether a posted message may go to the shell. A large one that cannot be a genuine call is
// dropped here, with the line and the console message the shell gives it, before it crosses to
// the shell's process: a page that floods the bridge with such messages costs the shell nothing.
bool goes_to_shell(std::string_view text, JSCContext* calling) {
  if (call_mark().empty() || text.size() < UNKEYED_CHECK_FROM_BYTES) return true;
  if (posted_message_too_large(text.size())) {
    const std::string refusal = posted_message_too_large_text();
    std::fprintf(stderr, "tarmel: refused a page call: %s\n", refusal.c_str());
    if (calling) {
      const std::string script = "console.error(\"" + refusal + "\")";
      g_object_unref(jsc_context_evaluate(calling, script.c_str(), -1));
      jsc_context_clear_exception(calling);
    }
    return false;
  }
  if (text.find(call_mark()) != std::string_view::npos) return true;
  std::fputs(UNKEYED_CALL_REFUSAL_LINE, stderr);
  return false;
}

// The frame whose document received one `window.ipc`; held weakly, as the frame may go first.
struct MessageSource {
  GWeakRef page;
  GWeakRef frame;
  WebKitScriptWorld* world;
};

MessageSource* new_source(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world) {
  auto* source = new MessageSource;
  g_weak_ref_init(&source->page, page);
  g_weak_ref_init(&source->frame, frame);
  source->world = world;
  return source;
}

void free_source(gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  g_weak_ref_clear(&source->page);
  g_weak_ref_clear(&source->frame);
  delete source;
}

// The script context of the calling document when it is the one its frame shows now, else
// null. A document that was replaced keeps its own script context, which is then no longer the
// frame's.
JSCContext* shown_calling_context(WebKitFrame* frame, WebKitScriptWorld* world) {
  JSCContext* calling = jsc_context_get_current();
  JSCContext* shown = webkit_frame_get_js_context_for_script_world(frame, world);
  const bool same = calling != nullptr && calling == shown;
  if (shown) g_object_unref(shown);
  return same ? calling : nullptr;
}

// The URL of the document of `context` as the engine holds it now: `location.href`, which the
// page can neither replace nor shadow. (The frame's own URI already names a page that is still
// loading, so it cannot tell who called.)
std::string document_url(JSCContext* context) {
  std::string url;
  JSCValue* location = jsc_context_get_value(context, "location");
  if (jsc_value_is_object(location)) {
    JSCValue* href = jsc_value_object_get_property(location, "href");
    if (jsc_value_is_string(href)) {
      char* text = jsc_value_to_string(href);
      url = text;
      g_free(text);
    }
    g_object_unref(href);
  }
  g_object_unref(location);
  jsc_context_clear_exception(context);
  return url;
}

// A script world of the extension's own, which no page script reaches: there `self.origin`
// is the engine's getter and reads the origin of the frame's document.
WebKitScriptWorld* origin_world() {
  static WebKitScriptWorld* const world = webkit_script_world_new();
  return world;
}

// The origin of the document that `frame` shows, serialised, as the engine holds it: for a
// blank document the origin it took from the document that made it, which its URL does not
// name. "null" for an opaque origin.
std::string document_origin(WebKitFrame* frame) {
  std::string origin;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, origin_world());
  JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    origin = text;
    g_free(text);
  }
  g_object_unref(value);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return origin;
}

// Whether a person's click or key on the document that `frame` shows is fresh: the engine's
// transient activation, read where no page script reaches.
bool person_activated(WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, origin_world());
  JSCValue* value = jsc_context_evaluate(
      context, "self.navigator.userActivation ? self.navigator.userActivation.isActive : false",
      -1);
  const bool active = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return active;
}

// The print calls of the pages of one window, kept with its page.
ScriptedPrintGate& print_gate(WebKitWebPage* page) {
  static const char KEY[] = "tarmel-print-gate";
  auto* gate = static_cast<ScriptedPrintGate*>(g_object_get_data(G_OBJECT(page), KEY));
  if (!gate) {
    gate = new ScriptedPrintGate(erp_origin());
    g_object_set_data_full(G_OBJECT(page), KEY, gate,
                           [](gpointer data) { delete static_cast<ScriptedPrintGate*>(data); });
  }
  return *gate;
}

// A document's `print()`: the engine's own print of the frame, called from the extension's
// world (where `print` is still the engine's) when the print rule allows it, else one line.
void print_when_allowed(GPtrArray*, gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&source->page));
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&source->frame));
  if (page && frame) {
    const std::string origin = document_origin(frame);
    ScriptedPrintGate& gate = print_gate(page);
    const PrintVerdict verdict =
        gate.ask({origin, person_activated(frame)}, ScriptedPrintGate::Clock::now());
    if (verdict == PrintVerdict::Print) {
      JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, origin_world());
      // Returns once the print dialog is gone.
      g_object_unref(jsc_context_evaluate(context, "self.print()", -1));
      jsc_context_clear_exception(context);
      g_object_unref(context);
      gate.dialog_closed(origin, ScriptedPrintGate::Clock::now());
    } else {
      std::fputs(print_refusal_line(origin, verdict).c_str(), stderr);
    }
  }
  if (frame) g_object_unref(frame);
  if (page) g_object_unref(page);
}

void send_to_view(WebKitWebPage* page, WebKitFrame* frame, JSCContext* shown, const char* text) {
  const std::string url = shown ? document_url(shown) : std::string();
  const std::string origin = shown ? document_origin(frame) : std::string();
  GVariant* parameters = g_variant_new(POSTED_MESSAGE_FORMAT, url.c_str(), origin.c_str(),
                                       webkit_frame_is_main_frame(frame), shown != nullptr, text);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(POSTED_MESSAGE_NAME, parameters), nullptr, nullptr, nullptr);
}

// `window.ipc.postMessage(s)`: anything but one string is ignored.
void post_message(GPtrArray* arguments, gpointer data) {
  auto* source = static_cast<MessageSource*>(data);
  if (arguments->len < 1 || !jsc_value_is_string(JSC_VALUE(arguments->pdata[0]))) return;
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&source->page));
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&source->frame));
  if (page && frame) {
    char* text = jsc_value_to_string(JSC_VALUE(arguments->pdata[0]));
    JSCContext* shown = shown_calling_context(frame, source->world);
    if (goes_to_shell(text, shown)) {
      // A message parameter must be UTF-8; a lone surrogate becomes a replacement character.
      char* valid = g_utf8_make_valid(text, -1);
      send_to_view(page, frame, shown, valid);
      g_free(valid);
    }
    g_free(text);
  }
  if (frame) g_object_unref(frame);
  if (page) g_object_unref(page);
}

// The record of the realm's built-ins (platform/page_intrinsics.h), taken while nothing else
// has run in it; null when the realm lacks one of them.
JSCValue* take_intrinsics(JSCContext* context) {
  JSCValue* record = jsc_context_evaluate(context, PAGE_INTRINSICS_SCRIPT, -1);
  if (jsc_context_get_exception(context) || !jsc_value_is_object(record)) {
    jsc_context_clear_exception(context);
    g_object_unref(record);
    return nullptr;
  }
  return record;
}

// The engine carries out `document.execCommand('print')` as a print of the document's frame,
// which no other browser does; every realm's `execCommand` leaves that command undone (and
// answers false, as for a command the engine does not know), so that a page's print dialog
// always goes through `print()` and its rule. Strict mode, and the built-ins taken before any
// page script runs: the page reaches nothing through it.
constexpr char NO_PRINT_COMMAND_SCRIPT[] = R"(
'use strict';
(() => {
  const apply = Reflect.apply;
  const toLowerCase = String.prototype.toLowerCase;
  const toText = String;
  const execCommand = Document.prototype.execCommand;
  Object.defineProperty(Document.prototype, 'execCommand', {
    value: {execCommand(command) {
      const name = toText(command);
      if (apply(toLowerCase, name, []) === 'print') return false;
      arguments[0] = name;
      return apply(execCommand, this, arguments);
    }}.execCommand,
    writable: true, enumerable: true, configurable: false});
})();
)";

// Defines `window.ipc` in a new script realm: a frozen object whose member `postMessage` passes
// a string to the shell, and which carries the record of the realm's built-ins as they were at
// its creation. Neither can be replaced or deleted by the page, whose scripts run only later,
// nor by a document that holds a reference to the window (a pop-up's opener). A realm that a
// new document takes over from the one before keeps the object it has.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  if (!jsc_value_object_has_property(global, "ipc")) {
    JSCValue* intrinsics = take_intrinsics(context);
    JSCValue* function =
        jsc_value_new_function_variadic(context, "postMessage", G_CALLBACK(post_message),
                                        new_source(page, frame, world), free_source, G_TYPE_NONE);
    JSCValue* ipc = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_define_property_data(ipc, "postMessage", JSC_VALUE_PROPERTY_ENUMERABLE,
                                          function);
    if (intrinsics) {
      jsc_value_object_define_property_data(ipc, PAGE_INTRINSICS_MEMBER,
                                            JSC_VALUE_PROPERTY_ENUMERABLE, intrinsics);
      g_object_unref(intrinsics);
    }
    JSCValue* object = jsc_context_get_value(context, "Object");
    g_object_unref(
        jsc_value_object_invoke_method(object, "freeze", JSC_TYPE_VALUE, ipc, G_TYPE_NONE));
    jsc_value_object_define_property_data(global, "ipc", JSCValuePropertyFlags(0), ipc);
    g_object_unref(object);
    g_object_unref(ipc);
    g_object_unref(function);
    // `print` asks the print rule first. The page may put a function of its own in its place
    // but cannot delete it to uncover the engine's.
    JSCValue* print =
        jsc_value_new_function_variadic(context, "print", G_CALLBACK(print_when_allowed),
                                        new_source(page, frame, world), free_source, G_TYPE_NONE);
    jsc_value_object_define_property_data(global, "print", JSC_VALUE_PROPERTY_WRITABLE, print);
    g_object_unref(print);
    g_object_unref(jsc_context_evaluate(context, NO_PRINT_COMMAND_SCRIPT, -1));
    jsc_context_clear_exception(context);
  }
  g_object_unref(global);
  g_object_unref(context);
}

// A window opened on its own, not related to the page that asked for it: its opener is let go
// (which also takes it out of the windows that the opener's pages find by name) and so is the
// name it was opened under. The engine's own `opener` setter, from the extension's world.
void forget_opener(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* main_frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!main_frame) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(main_frame, origin_world());
  g_object_unref(jsc_context_evaluate(context, "self.opener = null; self.name = '';", -1));
  jsc_context_clear_exception(context);
  g_object_unref(context);
}

// The window shell asks a new window's page which origin its first document has. The window
// shell asks once the engine has made the window, and holds the window's navigations until it
// has the answer, so the document is still the one the engine made with the window: a blank one
// that took the origin of the document that asked for the window (its opener), whatever address
// the window is then to show.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), FORGET_OPENER_MESSAGE_NAME) == 0) {
    forget_opener(page);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), CREATOR_ORIGIN_MESSAGE_NAME) != 0)
    return FALSE;
  // Deprecated as a page's main frame may live in another process once sites are isolated; a
  // window that a page opens shares its opener's process, which holds its main frame.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* main_frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string origin = main_frame ? document_origin(main_frame) : std::string();
  if (origin.empty()) origin = "null";
  webkit_user_message_send_reply(
      message, webkit_user_message_new(CREATOR_ORIGIN_MESSAGE_NAME,
                                       g_variant_new(CREATOR_ORIGIN_REPLY_FORMAT, origin.c_str())));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* start) {
  if (start &&
      g_variant_is_of_type(const_cast<GVariant*>(start), G_VARIANT_TYPE(EXTENSION_START_FORMAT))) {
    const char* origin = nullptr;
    const char* mark = nullptr;
    g_variant_get(const_cast<GVariant*>(start), "(&s&s)", &origin, &mark);
    erp_origin() = origin;
    call_mark() = mark;
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
