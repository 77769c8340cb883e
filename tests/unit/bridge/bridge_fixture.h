// The unit tests' view of the shared test bridge (tests/support/test_bridge.h): requests sent
// and answered on the loop, answers read as text.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/build_settings.h"
#include "tests/support/test_bridge.h"

namespace tarmel::bridge {

using testing::LoopShell;
using testing::protocol_origin;

inline const std::string TEST_KEY(testing::TEST_INVOKE_KEY);
inline const std::string LOCAL_ORIGIN(testing::LOCAL_ORIGIN);

class BridgeFixture : public ::testing::Test {
 protected:
  explicit BridgeFixture(ResolvedPermissions permissions = build_resolved_permissions())
      : test_(std::move(permissions)) {}

  static platform::WebViewContext in(const std::string& label) { return {label, label}; }
  // A document that the web view shows, top frame, as the engine reports it for a posted message.
  static platform::PostingDocument shown(std::string url) { return {std::move(url), true, true}; }

  // A well-formed POST from `origin` in window `label`.
  static platform::ProtocolRequest post(const std::string& command, const std::string& body = "{}",
                                        const std::string& origin = LOCAL_ORIGIN) {
    return testing::ipc_post(command, body, origin);
  }

  static void set_header(platform::ProtocolRequest& r, const std::string& name,
                         std::optional<std::string> value) {
    std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
    if (value) r.headers.emplace_back(name, *value);
  }

  // Sends a request and returns the response, or nothing when none came. Answers of
  // asynchronous commands are awaited for up to five seconds when `await_answer` is set.
  std::optional<platform::ProtocolResponse> send(platform::ProtocolRequest request,
                                                 const std::string& label = "main",
                                                 bool await_answer = true) {
    return send_as(in(label), std::move(request), await_answer);
  }
  // The same for a request of `caller`.
  std::optional<platform::ProtocolResponse> send_as(const platform::WebViewContext& caller,
                                                    platform::ProtocolRequest request,
                                                    bool await_answer = true) {
    std::optional<platform::ProtocolResponse> response;
    bridge_.handle_protocol_request(caller, std::move(request),
                                    [&](platform::ProtocolResponse r) { response = std::move(r); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (shell_.drain(); await_answer && !response && std::chrono::steady_clock::now() < deadline;
         shell_.drain())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return response;
  }

  static std::string body_of(const platform::ProtocolResponse& r) {
    return std::string(r.body.begin(), r.body.end());
  }
  static std::string header_of(const platform::ProtocolResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    return "<absent>";
  }

  // Calls `command` from `origin` in window `label`; returns "ok <json>" or "error <json>".
  std::string call(const std::string& command, const std::string& body = "{}",
                   const std::string& origin = LOCAL_ORIGIN, const std::string& label = "main") {
    auto r = send(post(command, body, origin), label);
    if (!r) return "<no answer>";
    if (r->status != 200) return std::to_string(r->status) + " " + body_of(*r);
    return header_of(*r, std::string(RESPONSE_HEADER)) + " " + body_of(*r);
  }

  // The scripts evaluated in `label` since the last call of this function.
  std::vector<std::string> take_scripts(const std::string& label = "main") {
    std::vector<std::string> scripts = test_.scripts_in(label);
    shell_.calls.clear();
    return scripts;
  }

  testing::TestBridge test_;
  LoopShell& shell_ = test_.shell;
  PermissionAuthority& authority_ = test_.authority;
  Bridge& bridge_ = test_.bridge;
  std::vector<std::vector<std::string>>& launched_ = test_.launched;
};

}  // namespace tarmel::bridge
