/*
 * Turns the outcome of a call into the script that hands it to the page. A failure goes to the
 * call's error callback; a success goes to the other callback, either written into the script or,
 * where the channel is allowed, stored in PendingChannelData for the script to fetch. The script
 * is then wrapped in a check of the document id, so a document that has since replaced the caller
 * does not receive the answer.
 */
#include "bridge/message_answer.h"

#include "bridge/answer_scripts.h"
#include "bridge/page_interface.h"

namespace tarmel::bridge {

namespace {

// Only the first character is looked at, so JSON text with leading whitespace counts as
// unstructured and is written directly.
bool is_structured(const std::string& json) {
  return !json.empty() && (json.front() == '{' || json.front() == '[');
}

// The limits fall on opposite sides: exactly MIN_CHANNEL_BYTES bytes are stored, while JSON of
// exactly MAX_DIRECT_JSON_BYTES is still written into the script.
std::string send_through_channel(const InvokeAnswer& answer, const MessageCall& call,
                                 PendingChannelData& channel) {
  if (answer.kind == InvokeAnswer::Kind::Bytes) {
    if (answer.bytes.size() < MIN_CHANNEL_BYTES)
      return run_callback_script(call.callback,
                                 "new Uint8Array(" + byte_array_text(answer.bytes) + ").buffer");
    return channel_fetch_script(channel.store(call.web_view_label, answer.bytes), call.callback);
  }
  if (answer.json.size() <= MAX_DIRECT_JSON_BYTES)
    return run_callback_script(call.callback, json_value_expression(answer.json));
  return channel_fetch_script(channel.store(call.web_view_label, answer.json), call.callback);
}

// `script`, run only in the document named `document_id` (hex digits), or everywhere without one.
std::string in_document(const std::string& document_id, std::string script) {
  if (document_id.empty()) return script;
  return "if (" + document_id_expression() + " === '" + document_id + "') {\n" + script + "\n}";
}

std::string answer_script(const InvokeAnswer& answer, const MessageCall& call,
                          PendingChannelData& channel) {
  switch (answer.kind) {
    case InvokeAnswer::Kind::Failure:
      return run_callback_script(call.error, json_value_expression(answer.json));
    case InvokeAnswer::Kind::Json:
      if (call.channel_allowed && is_structured(answer.json))
        return send_through_channel(answer, call, channel);
      return run_callback_script(call.callback, json_value_expression(answer.json));
    case InvokeAnswer::Kind::Bytes:
      if (call.channel_allowed) return send_through_channel(answer, call, channel);
      // Without the channel the callback gets the byte list itself, not an ArrayBuffer.
      return run_callback_script(call.callback, byte_array_text(answer.bytes));
  }
  return {};
}

}  // namespace

std::string message_answer_script(const InvokeAnswer& answer, const MessageCall& call,
                                  PendingChannelData& channel) {
  return in_document(call.document_id, answer_script(answer, call, channel));
}

std::string document_id_expression() {
  // With ?. a page that lacks the bridge object yields undefined, which equals no id, so the
  // guarded script is skipped instead of throwing.
  return window_property(BRIDGE_OBJECT) + "?.['" + std::string(DOCUMENT_ID_PROPERTY) + "']";
}

}  // namespace tarmel::bridge
