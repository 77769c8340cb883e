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

// What a posted message says about the call, read without parsing the rest of it: the command,
// the callback ids, the document id and the invoke key. The page bridge checks the key, the
// document and the caller's admission against these before it parses the payload and the
// options, so that no page makes it parse (and hold as a JSON tree) a large message that is
// refused anyway.
struct PostedMessageHead {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string document_id;
  std::string invoke_key;

  // Whether `message`, read in full, names the same call: command, ids, document and key.
  bool names_same_call(const PostedMessage& message) const;
};

// Reads the head by walking the top level of the message (and of its "options") without
// building the values that it steps over; only the head's own members are parsed. A member
// named twice counts by its last occurrence, as the full reading takes it. The failure texts
// are read_posted_message's, in its order, "payload" included; a text whose top level is not a
// JSON object fails with the JSON parser's own message, found without building a tree.
Result<PostedMessageHead> read_posted_message_head(std::string_view text);

}  // namespace tarmel::bridge
