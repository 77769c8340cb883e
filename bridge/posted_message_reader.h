// Reading a string that a page posted through window.ipc.postMessage (the fallback transport).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/web_view_hooks.h"
#include "support/result.h"

namespace tarmel::bridge {

struct PostedMessage {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  platform::Headers headers;  // options.headers
  bool custom_protocol_ipc_blocked = false;
  std::string document_id;  // options.<DOCUMENT_ID_PROPERTY>; empty when absent
  std::string invoke_key;
};

// The message is a JSON object with "cmd", "callback", "error", "payload", the invoke-key field
// and an optional "options" ({"headers": {...}, "customProtocolIpcBlocked": bool, and the
// document id under DOCUMENT_ID_PROPERTY: a text of hex digits}). The error
// text names what is wrong; the page sees it in its console.
Result<PostedMessage> read_posted_message(std::string_view text);

}  // namespace tarmel::bridge
