// Responses of the "ipc" protocol.
#pragma once

#include <string_view>

#include "bridge/invoke_answer.h"
#include "platform/web_view_hooks.h"

namespace tarmel::bridge {

// 200 with the answer's body, its content type and the response-status header "ok"/"error".
platform::ProtocolResponse answer_response(InvokeAnswer answer);
// A request that could not be read or served: the message as plain text.
platform::ProtocolResponse plain_text_response(int status, std::string_view message);
// The answer to a CORS preflight.
platform::ProtocolResponse preflight_response();
// 405 for any method but POST and OPTIONS.
platform::ProtocolResponse method_not_allowed_response();

}  // namespace tarmel::bridge
