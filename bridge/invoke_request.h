// The shell's record of one page call, whichever transport carried it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/web_view_hooks.h"
#include "support/url/url.h"

namespace tarmel::bridge {

using Bytes = std::vector<std::uint8_t>;

// The arguments of a call: a JSON value, or raw bytes.
using InvokeBody = std::variant<nlohmann::json, Bytes>;

struct InvokeRequest {
  std::string command;  // full command name
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::Url url;  // the caller: Origin header, or the posting document's URL
  InvokeBody body;
  platform::Headers headers;
  std::string invoke_key;
};

}  // namespace tarmel::bridge
