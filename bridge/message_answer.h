// Turning an answer into the script that delivers it on the message transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/channel_data.h"
#include "bridge/invoke_answer.h"

namespace tarmel::bridge {

// Byte answers shorter than this go straight into a script; longer ones through the channel.
inline constexpr std::size_t MIN_CHANNEL_BYTES = 1024;
// JSON answers of at most this many bytes go straight into a script.
inline constexpr std::size_t MAX_DIRECT_JSON_BYTES = 8191;

struct MessageCall {
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  // False for the channel-fetch command and for a page whose custom protocol is blocked.
  bool channel_allowed = false;
  // The web view that made the call: only it may fetch an answer held in the channel.
  std::string web_view_label;
  // The calling document's id (hex digits); when set, the answer runs only in that document.
  std::string document_id;
};

// The script that hands `answer` to the page; large answers are stored in `channel` and the
// script tells the page to fetch them. With the call's document id, the script does nothing in
// any other document, which the web view may show by the time the script arrives.
std::string message_answer_script(const InvokeAnswer& answer, const MessageCall& call,
                                  PendingChannelData& channel);

// An expression whose value is the per-document id of the document it is evaluated in (the
// one answers are addressed to), or undefined where the document has no bridge object.
std::string document_id_expression();

}  // namespace tarmel::bridge
