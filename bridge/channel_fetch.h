// The internal command by which a page collects an answer stored in the pending channel data.
#pragma once

#include <memory>

#include "bridge/channel_data.h"
#include "bridge/command_group.h"

namespace tarmel::bridge {

// The group CHANNEL_GROUP with its one command "fetch": reads the channel-id header, answers
// with the body stored for the calling web view and removes it.
std::shared_ptr<const CommandGroup> make_channel_group(PendingChannelData& channel);

}  // namespace tarmel::bridge
