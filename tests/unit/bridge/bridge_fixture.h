// A bridge on a recording window shell with the compiled permissions (or a set of the test's
// own), the built-in groups, and a program runner that only records what it would start.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/commands/builtin_groups.h"
#include "bridge/page_interface.h"
#include "context/build_settings.h"
#include "platform/protocol_urls.h"
#include "support/percent_encoding.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel::bridge {

// The recording shell, with a task queue that worker threads may post to.
class LoopShell : public testing::RecordingWindowShell {
 public:
  void post_to_loop(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs what was posted so far, as the event loop would.
  void drain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) t();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

inline const std::string TEST_KEY = "0123456789abcdefABCD";
// A protocol's origin in this platform's URL form: "tarmel://localhost" on Linux,
// "http://tarmel.localhost" on Windows.
inline std::string protocol_origin(std::string_view protocol) {
  std::string base = platform::protocol_base_url(protocol);
  base.pop_back();  // the trailing "/"
  return base;
}
inline const std::string LOCAL_ORIGIN = protocol_origin(platform::ASSET_PROTOCOL);

class BridgeFixture : public ::testing::Test {
 protected:
  explicit BridgeFixture(ResolvedPermissions permissions = build_resolved_permissions())
      : authority_(std::move(permissions)),
        bridge_(shell_, authority_, InvokeKey::from_text(TEST_KEY)) {
    for (const char* label : {"main", "imp-1"}) {
      platform::WindowDescription d;
      d.label = label;
      d.title = std::string("Title of ") + label;
      (void)shell_.create_window(d);
    }
    shell_.calls.clear();
    register_builtin_groups(bridge_, AppInfo{"Tarmel ERP", "1.0.0", "de.tarmel.erp"},
                            {{"home", "/home/user"}},
                            [this](const std::vector<std::string>& argv) -> Result<void> {
                              launched_.push_back(argv);
                              return success();
                            });
  }

  static platform::WebViewContext in(const std::string& label) { return {label, label}; }
  // A document that the web view shows, top frame, as the engine reports it for a posted message.
  static platform::PostingDocument shown(std::string url) { return {std::move(url), true, true}; }

  // A well-formed POST from `origin` in window `label`.
  static platform::ProtocolRequest post(const std::string& command, const std::string& body = "{}",
                                        const std::string& origin = LOCAL_ORIGIN) {
    platform::ProtocolRequest r;
    r.method = "POST";
    r.url = platform::protocol_base_url(platform::IPC_PROTOCOL) +
            percent_encode(command, EncodeSet::Component);
    r.headers = {{"Content-Type", "application/json"},
                 {std::string(CALLBACK_HEADER), "1"},
                 {std::string(ERROR_HEADER), "2"},
                 {std::string(INVOKE_KEY_HEADER), TEST_KEY},
                 {"Origin", origin}};
    r.body.assign(body.begin(), body.end());
    return r;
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
    std::optional<platform::ProtocolResponse> response;
    bridge_.handle_protocol_request(in(label), std::move(request),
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
    std::vector<std::string> scripts;
    const std::string prefix = "evaluate_script " + label + " ";
    for (const auto& c : shell_.calls)
      if (c.rfind(prefix, 0) == 0) scripts.push_back(c.substr(prefix.size()));
    shell_.calls.clear();
    return scripts;
  }

  LoopShell shell_;
  PermissionAuthority authority_;
  Bridge bridge_;
  std::vector<std::vector<std::string>> launched_;
};

}  // namespace tarmel::bridge
