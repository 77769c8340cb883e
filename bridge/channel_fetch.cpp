/*
 * Answers a page's fetch by moving the stored body out of the pending data into the reply, so
 * repeating the fetch with the same id gives "data not found".
 */
#include "bridge/channel_fetch.h"

#include "bridge/headers.h"
#include "bridge/page_interface.h"
#include "bridge/protocol_request_reader.h"

namespace tarmel::bridge {

std::shared_ptr<const CommandGroup> make_channel_group(PendingChannelData& channel) {
  auto group = std::make_shared<CommandGroup>(std::string(CHANNEL_GROUP));
  // The handler keeps a reference to channel, which must therefore outlive the group.
  group->add("fetch", [&channel](const CallContext& context, const Arguments&, Reply reply) {
    const std::string* header = find_header(context.headers, CHANNEL_ID_HEADER);
    const auto id = header ? parse_decimal_u32(*header) : std::nullopt;
    if (!id) return reply(InvokeAnswer::failure("missing channel id header"));
    auto body = channel.take(context.caller.web_view_label, *id);
    if (!body) return reply(InvokeAnswer::failure("data not found"));
    // The alternative the variant holds picks the kind of answer; once it is not a string,
    // std::get for bytes cannot throw.
    if (auto* json = std::get_if<std::string>(&*body))
      return reply(InvokeAnswer::ok_json_text(std::move(*json)));
    reply(InvokeAnswer::ok_bytes(std::get<std::vector<std::uint8_t>>(std::move(*body))));
  });
  return group;
}

}  // namespace tarmel::bridge
