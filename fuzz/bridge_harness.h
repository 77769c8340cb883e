// A page bridge for one fuzz input: the recording window shell with the windows "main" and
// "imp-1", the compiled permissions, every built-in command group and a program runner that
// only writes down what it would start. Built afresh for every input, so that no listener,
// pending channel body or window from one input changes the next.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/commands/builtin_groups.h"
#include "context/permissions/resolved_permissions.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel::fuzz {

inline constexpr std::string_view FUZZ_INVOKE_KEY = "0123456789abcdefABCD";

// The recording shell with the event loop's task queue, which worker threads post to.
class LoopShell : public testing::RecordingWindowShell {
 public:
  void post_to_loop(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs what was posted so far; true when there was anything.
  bool drain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return !tasks.empty();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

class BridgeHarness {
 public:
  BridgeHarness() : bridge_(std::make_unique<bridge::Bridge>(shell, authority(), key(), 1)) {
    for (const char* label : {"main", "imp-1"}) {
      (void)shell.create_window(testing::RecordingWindowShell::window_named(label));
    }
    shell.calls.clear();
    bridge::register_builtin_groups(
        *bridge_, bridge::AppInfo{"Tarmel ERP", "1.0.0", "de.tarmel.erp"}, {{"home", "/home/user"}},
        [this](const std::vector<std::string>& argv) -> Result<void> {
          std::lock_guard lock(launched_mutex_);
          launched.push_back(argv);
          return success();
        });
  }

  bridge::Bridge& bridge() { return *bridge_; }

  // Runs the loop until `done` holds or a second has passed.
  void run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!shell.drain()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // Stops the bridge (its worker threads finish what they hold) and runs what they posted.
  void finish() {
    bridge_.reset();
    shell.drain();
  }

  // The scripts evaluated in `label`, in order.
  std::vector<std::string> scripts_in(std::string_view label) const {
    std::vector<std::string> scripts;
    const std::string prefix = "evaluate_script " + std::string(label) + " ";
    for (const auto& call : shell.calls) {
      if (call.rfind(prefix, 0) == 0) scripts.push_back(call.substr(prefix.size()));
    }
    return scripts;
  }

  LoopShell shell;
  std::vector<std::vector<std::string>> launched;

 private:
  static const PermissionAuthority& authority() {
    static const PermissionAuthority authority(build_resolved_permissions());
    return authority;
  }
  static bridge::InvokeKey key() {
    return bridge::InvokeKey::from_text(std::string(FUZZ_INVOKE_KEY));
  }

  std::mutex launched_mutex_;
  std::unique_ptr<bridge::Bridge> bridge_;
};

}  // namespace tarmel::fuzz
