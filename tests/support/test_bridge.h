// The page bridge as the unit tests, the fuzzers and the benchmark drive it: a recording window
// shell with the windows "main" and "imp-1" (titled "Title of <label>"), the compiled
// permissions or a set of the caller's own, every built-in command group, and a desktop opener
// that only writes down what it would hand to the desktop. No display and no web view are involved.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/commands/builtin_groups.h"
#include "bridge/page_interface.h"
#include "context/permissions/resolved_permissions.h"
#include "platform/protocol_urls.h"
#include "support/percent_encoding.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel::testing {

inline constexpr std::string_view TEST_INVOKE_KEY = "0123456789abcdefABCD";
// A protocol's origin in this platform's URL form: "tarmel://localhost" on Linux,
// "http://tarmel.localhost" on Windows.
inline std::string protocol_origin(std::string_view protocol) {
  std::string base = platform::protocol_base_url(protocol);
  base.pop_back();  // the trailing "/"
  return base;
}
// The origin of content that the shell serves itself.
inline const std::string LOCAL_ORIGIN = protocol_origin(platform::ASSET_PROTOCOL);

// The recording shell with the event loop's task queue, which worker threads post to.
class LoopShell : public RecordingWindowShell {
 public:
  void post_to_loop(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
  }

  // Runs what was posted so far, as the event loop would; true when there was anything.
  bool drain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return !tasks.empty();
  }

  // Waits until something is posted or `deadline` passes; false at the deadline.
  bool wait_for_task(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); });
  }
  // Waits until something is posted.
  void wait_for_task() {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return !tasks_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> tasks_;
};

// A well-formed request to the "ipc" protocol: a POST of `command` with a JSON body from
// `origin`, with the success and failure callback ids `callback` and `error`.
inline platform::ProtocolRequest ipc_post(std::string_view command, std::string_view body = "{}",
                                          std::string_view origin = LOCAL_ORIGIN,
                                          std::string_view callback = "1",
                                          std::string_view error = "2") {
  platform::ProtocolRequest r;
  r.method = "POST";
  r.url = platform::protocol_base_url(platform::IPC_PROTOCOL) +
          percent_encode(command, EncodeSet::Component);
  r.headers = {{"Content-Type", "application/json"},
               {std::string(bridge::CALLBACK_HEADER), std::string(callback)},
               {std::string(bridge::ERROR_HEADER), std::string(error)},
               {std::string(bridge::INVOKE_KEY_HEADER), std::string(TEST_INVOKE_KEY)},
               {"Origin", std::string(origin)}};
  r.body.assign(body.begin(), body.end());
  return r;
}

class TestBridge {
 public:
  explicit TestBridge(ResolvedPermissions permissions = build_resolved_permissions(),
                      std::size_t worker_threads = 2)
      : authority(std::move(permissions)),
        bridge(shell, authority, bridge::InvokeKey::from_text(std::string(TEST_INVOKE_KEY)),
               worker_threads) {
    bridge::register_builtin_groups(bridge, bridge::AppInfo{"Tarmel ERP", "1.0.0", "de.tarmel.erp"},
                                    {{"home", "/home/user"}}, recording_opener());
    reset();
  }

  // An opener that writes down what it is handed, in `launched`.
  bridge::DesktopOpener recording_opener() {
    auto record = [this](const char* service) {
      return [this, service](const std::string& target) -> Result<void> {
        launched.push_back({service, target});
        return success();
      };
    };
    return {record("open"), record("show_in_folder")};
  }

  // Puts back everything a call can change: the shell's windows and recorded calls, the
  // listeners and pending channel bodies (both with their ids from 0 again), and the programs
  // started. Call when no command is still running.
  void reset() {
    bridge.listeners().clear();
    bridge.channel_data().clear();
    static_cast<RecordingWindowShell&>(shell) = RecordingWindowShell();
    for (const char* label : {"main", "imp-1"}) {
      platform::WindowDescription window = RecordingWindowShell::window_named(label);
      window.title = std::string("Title of ") + label;
      (void)shell.create_window(window);
    }
    shell.calls.clear();
    launched.clear();
  }

  // The scripts evaluated in `label` since the shell's calls were last cleared, in order.
  std::vector<std::string> scripts_in(std::string_view label) const {
    std::vector<std::string> scripts;
    const std::string prefix = "evaluate_script " + std::string(label) + " ";
    for (const auto& call : shell.calls) {
      if (call.rfind(prefix, 0) == 0) scripts.push_back(call.substr(prefix.size()));
    }
    return scripts;
  }

  LoopShell shell;
  PermissionAuthority authority;
  // What the opener was handed, as {"open", target} or {"show_in_folder", path}. Written by a
  // worker thread; read once its command has answered.
  std::vector<std::vector<std::string>> launched;
  bridge::Bridge bridge;  // last: its workers stop before the rest goes away
};

}  // namespace tarmel::testing
