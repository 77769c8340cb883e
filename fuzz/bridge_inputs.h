// Pieces of page calls drawn from fuzz input: mostly values a real page sends, sometimes
// anything at all, so that the fuzzer reaches every reader step and the commands behind them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/page_interface.h"

namespace tarmel::fuzz {

// Commands that exist, with the permission check in front of each, and some that do not.
inline const std::vector<std::string> KNOWN_COMMANDS = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:opener|open_url",
    "plugin:opener|open_path",
    "plugin:window|title",
    "plugin:window|close",
    "plugin:webview|get_all_webviews",
    "plugin:app|version",
    "plugin:path|resolve_directory",
    "plugin:menu|new",
    std::string(bridge::CHANNEL_FETCH_COMMAND),
    "open_impersonation_window",
    "plugin:nope|x",
    "plugin:event",
    "unknown_command",
};

inline const std::vector<std::string> ORIGINS = {
    "tarmel://localhost",
    "http://localhost:3000",
    "http://localhost:3000/erp/login",
    "https://evil.example",
    "null",
    "about:blank",
};

// Callers that no capability names: whatever they call, other than fetching a channel's held
// body, is refused by the access control list.
inline const std::vector<std::string> FOREIGN_ORIGINS = {
    "https://evil.example", "http://localhost:3001", "https://localhost:3000", "null",
    "about:blank",
};

inline const std::string& pick(FuzzedDataProvider& in, const std::vector<std::string>& choices) {
  return choices[in.ConsumeIntegralInRange<std::size_t>(0, choices.size() - 1)];
}

// One of `choices`, or (one time in four) a text of the fuzzer's own.
inline std::string pick_or_fuzz(FuzzedDataProvider& in, const std::vector<std::string>& choices) {
  if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeRandomLengthString(64);
  return pick(in, choices);
}

}  // namespace tarmel::fuzz
