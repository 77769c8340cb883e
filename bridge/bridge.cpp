#include "bridge/bridge.h"

#include <cstdio>

#include "bridge/answer_scripts.h"
#include "bridge/channel_fetch.h"
#include "bridge/command_name.h"
#include "bridge/message_answer.h"
#include "bridge/page_interface.h"
#include "bridge/posted_message_reader.h"
#include "bridge/protocol_request_reader.h"
#include "bridge/protocol_response.h"
#include "platform/protocol_urls.h"
#include "platform/web_view/popup_admission.h"

namespace tarmel::bridge {

namespace {

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// A call with a wrong key gets no answer at all; the line names neither key.
void refuse_wrong_key() { std::fputs(platform::UNKEYED_CALL_REFUSAL_LINE, stderr); }

// A call from a document that the web view no longer shows gets no answer.
void refuse_gone_document() {
  std::fputs("tarmel: refused a page call from a document that is no longer shown\n", stderr);
}

// The address that a posted call is judged by: the document's own, or for a blank document,
// whose address names no origin, the root of the origin the engine says it has. A blank
// document whose origin the engine does not say, or says as anything but a web origin (opaque,
// or not an origin at all), keeps "about:blank", which no permission names.
std::string credited_address(const platform::PostingDocument& document) {
  if (!platform::is_blank_document(document.url) || !document.origin) return document.url;
  const auto origin = url::parse(*document.origin);
  if (!origin.ok() || origin->origin() != *document.origin) return document.url;
  return *document.origin + "/";
}

std::string body_too_large_text() {
  return "the request body is larger than " + std::to_string(platform::MAX_PROTOCOL_BODY_BYTES) +
         " bytes";
}

}  // namespace

Bridge::Bridge(platform::WindowShell& shell, const PermissionAuthority& authority, InvokeKey key,
               std::size_t worker_threads)
    : shell_(shell),
      permissions_(authority),
      key_(std::move(key)),
      local_content_(platform::ASSET_PROTOCOL, {platform::IPC_PROTOCOL, platform::ASSET_PROTOCOL}),
      workers_(worker_threads) {
  plugins_.add(make_channel_group(channel_));
}

Bridge::~Bridge() = default;

void Bridge::register_plugin(std::shared_ptr<const CommandGroup> group) {
  plugins_.add(std::move(group));
}

void Bridge::register_own_command(std::string name, CommandHandler handler) {
  own_commands_.add(std::move(name), std::move(handler));
}

void Bridge::handle_protocol_request(const platform::WebViewContext& caller,
                                     platform::ProtocolRequest request,
                                     platform::Responder respond) {
  if (request.method == "OPTIONS") return respond(preflight_response());
  if (request.method != "POST") return respond(method_not_allowed_response());
  if (!caller.worker && !shell_.has_window(caller.web_view_label))
    return respond(plain_text_response(500, "failed to acquire webview reference"));
  if (request.body_too_large) return respond(plain_text_response(413, body_too_large_text()));
  auto call = read_protocol_headers(std::move(request));
  if (!call) return respond(plain_text_response(500, call.error().message));
  // Nothing of the body is read or parsed for a call that does not carry the key, nor for one
  // that the caller may not make.
  if (!key_.matches(call->request.invoke_key)) return refuse_wrong_key();
  Reply reply = [respond](InvokeAnswer answer) { respond(answer_response(std::move(answer))); };
  auto admitted = admit(caller, call->request, reply);
  if (!admitted) return;
  auto finish = [admitted = std::move(*admitted), respond, reply](ProtocolCall& call) {
    if (auto body = read_protocol_body(call); !body)
      return respond(plain_text_response(500, body.error().message));
    run(admitted, call.request.body, reply);
  };
  auto unread = std::move(call->unread_body);
  if (!unread) return finish(*call);
  auto held = std::make_shared<ProtocolCall>(std::move(*call));
  unread->read([held, finish = std::move(finish), respond = std::move(respond)](
                   std::vector<std::uint8_t> body, bool too_large) {
    if (too_large) return respond(plain_text_response(413, body_too_large_text()));
    held->body = std::move(body);
    finish(*held);
  });
}

void Bridge::handle_posted_message(const platform::WebViewContext& caller,
                                   const platform::PostingDocument& document,
                                   std::string_view text) {
  if (!document.top_frame) {
    std::fputs("tarmel: refused a page call that a sub-frame posted\n", stderr);
    return;
  }
  if (!document.committed || !is_current_document(caller)) {
    refuse_gone_document();
    return;
  }
  const std::string& label = caller.web_view_label;
  if (platform::posted_message_too_large(text.size())) {
    const std::string refusal = platform::posted_message_too_large_text();
    std::fprintf(stderr, "tarmel: refused a page call: %s\n", refusal.c_str());
    (void)shell_.evaluate_script(label, console_error_script(refusal));
    return;
  }
  // The head first: the payload is parsed only for a call that may run.
  auto head = read_posted_message_head(text);
  if (!head) {
    (void)shell_.evaluate_script(label, console_error_script(head.error().message));
    return;
  }
  // A message that does not name the document the web view shows is not that document's call.
  if (document.shown_document_id &&
      (document.shown_document_id->empty() || head->document_id != *document.shown_document_id)) {
    refuse_gone_document();
    return;
  }
  if (!key_.matches(head->invoke_key)) return refuse_wrong_key();
  auto url = url::parse(credited_address(document));
  if (!url) {
    (void)shell_.evaluate_script(label, console_error_script("document URL is not a valid URL"));
    return;
  }
  // The answer is a script for the calling document, run only while it is shown.
  auto answer_in = [this, caller](MessageCall call) -> Reply {
    return [this, caller, call = std::move(call)](InvokeAnswer answer) {
      // A document that replaced the caller must not read its answer.
      if (!is_current_document(caller)) return;
      (void)shell_.evaluate_script(caller.web_view_label,
                                   message_answer_script(answer, call, channel_));
    };
  };
  MessageCall call{head->callback, head->error, false, label, head->document_id};
  InvokeRequest request{head->command,   head->callback, head->error, std::move(*url), {}, {},
                        head->invoke_key};
  auto admitted = admit(caller, request, answer_in(call));
  if (!admitted) return;

  auto message = read_posted_message(text);
  if (!message) {
    (void)shell_.evaluate_script(label, console_error_script(message.error().message));
    return;
  }
  // The full reading must name the call that was admitted.
  if (!head->names_same_call(*message)) {
    (void)shell_.evaluate_script(
        label, console_error_script("the posted message names a field of the call twice"));
    return;
  }
  call.channel_allowed =
      !message->custom_protocol_ipc_blocked && message->command != CHANNEL_FETCH_COMMAND;
  admitted->context.headers = std::move(message->headers);
  run(*admitted, InvokeBody(std::move(message->payload)), answer_in(std::move(call)));
}

void Bridge::document_committed(const platform::WebViewContext& web_view) {
  generations_[web_view.web_view_label] = web_view.document_generation;
  listeners_.remove_web_view(web_view.web_view_label);
  channel_.drop_owner(web_view.web_view_label);
}

Bridge::Census Bridge::census() const {
  return {listeners_.size(), channel_.size(), generations_.size()};
}

void Bridge::web_view_closed(const platform::WebViewContext& web_view) {
  generations_.erase(web_view.web_view_label);
  listeners_.remove_web_view(web_view.web_view_label);
  channel_.drop_owner(web_view.web_view_label);
}

bool Bridge::is_current_document(const platform::WebViewContext& caller) const {
  const auto shown = generations_.find(caller.web_view_label);
  const std::uint64_t generation = shown == generations_.end() ? 0 : shown->second;
  return caller.document_generation == generation;
}

std::optional<Bridge::Admitted> Bridge::admit(const platform::WebViewContext& caller,
                                              InvokeRequest& request, const Reply& reply) {
  if (!key_.matches(request.invoke_key)) {
    refuse_wrong_key();
    return std::nullopt;
  }
  CallerOrigin origin = local_content_.classify(request.url);
  const bool exempt = request.command == CHANNEL_FETCH_COMMAND;
  std::optional<std::vector<const Grant*>> grants;
  if (!exempt)
    grants =
        permissions_.resolve(request.command, caller.window_label, caller.web_view_label, origin);
  const auto plugin = split_plugin_command(request.command);
  if ((plugin || permissions_.has_app_manifest()) && !exempt && !grants) {
    reply(InvokeAnswer::failure(not_allowed(request.command)));
    return std::nullopt;
  }

  Admitted call{CallContext{caller, request.command, std::move(origin),
                            grants ? std::move(*grants) : std::vector<const Grant*>{},
                            std::move(request.headers)},
                nullptr, request.command};
  if (plugin) {
    const auto group = plugins_.find(plugin->group);
    if (!group) {
      reply(InvokeAnswer::failure("plugin " + std::string(plugin->group) + " not found"));
      return std::nullopt;
    }
    call.handler = group->find(plugin->command);
    call.argument_command = std::string(plugin->command);
    if (call.handler == nullptr) {
      reply(InvokeAnswer::failure(not_found(plugin->command)));
      return std::nullopt;
    }
    return call;
  }
  call.handler = own_commands_.find(request.command);
  if (call.handler == nullptr) {
    reply(InvokeAnswer::failure(not_found(request.command)));
    return std::nullopt;
  }
  return call;
}

void Bridge::run(const Admitted& call, const InvokeBody& body, Reply reply) {
  const Arguments arguments(call.argument_command, body);
  (*call.handler)(call.context, arguments, std::move(reply));
}

void Bridge::emit(std::string_view event, const nlohmann::json& payload,
                  const EventTarget* target) {
  const std::string payload_json = InvokeAnswer::to_json_text(payload);
  for (const auto& delivery : listeners_.collect(event, target))
    (void)shell_.evaluate_script(delivery.web_view_label,
                                 delivery_script(event, payload_json, delivery.ids));
}

}  // namespace tarmel::bridge
