// The page bridge the bridge fuzzers call: the recording window shell with the windows "main"
// and "imp-1", the compiled permissions, every built-in command group and a program runner that
// only writes down what it would start.
//
// One bridge serves every input of a fuzzer process: building one per input (its worker thread
// and every command group) cost more than the call itself. So that no input changes the next,
// a fuzzer calls settle(), which waits until the input's work is done, reads what it needs,
// and calls reset(), which puts back everything an input can change: the listeners, the
// pending channel bodies (both with their ids from 0 again), the shell's windows and recorded
// calls, and the programs started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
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
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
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

class BridgeHarness {
 public:
  // The process's harness, made on first use.
  static BridgeHarness& shared() {
    static BridgeHarness harness;
    return harness;
  }

  BridgeHarness(const BridgeHarness&) = delete;
  BridgeHarness& operator=(const BridgeHarness&) = delete;

  bridge::Bridge& bridge() { return bridge_; }

  // Runs the loop until `done` holds or a second has passed.
  void run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done()) {
      if (shell.drain()) continue;
      if (!shell.wait_for_task(deadline)) return;
    }
  }

  // Ends the input: waits until the worker has finished its tasks and runs what they posted,
  // until neither has anything left, as stopping the bridge would. The bridge has one worker
  // thread, which takes tasks in order: a marker task that posts to the loop shows that every
  // task before it is done. No deadline: a command that never finishes is libFuzzer's timeout.
  // What the input left behind can then be read; reset() clears it before the next input.
  void settle() {
    do {
      bool idle = false;
      bridge_.workers().submit([this, &idle] { shell.post_to_loop([&idle] { idle = true; }); });
      while (!idle) {
        if (!shell.drain()) shell.wait_for_task();
      }
    } while (shell.drain());
  }

  // Puts the bridge and the shell back as they were made. Call after settle().
  void reset() {
    bridge_.listeners().clear();
    bridge_.channel_data().clear();
    static_cast<testing::RecordingWindowShell&>(shell) = testing::RecordingWindowShell();
    for (const char* label : {"main", "imp-1"}) {
      (void)shell.create_window(testing::RecordingWindowShell::window_named(label));
    }
    shell.calls.clear();
    launched.clear();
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
  // Written by the worker thread; read after settle().
  std::vector<std::vector<std::string>> launched;

 private:
  BridgeHarness() : bridge_(shell, authority(), key(), 1) {
    bridge::register_builtin_groups(
        bridge_, bridge::AppInfo{"Tarmel ERP", "1.0.0", "de.tarmel.erp"}, {{"home", "/home/user"}},
        [this](const std::vector<std::string>& argv) -> Result<void> {
          launched.push_back(argv);
          return success();
        });
    reset();
  }

  static const PermissionAuthority& authority() {
    static const PermissionAuthority authority(build_resolved_permissions());
    return authority;
  }
  static bridge::InvokeKey key() {
    return bridge::InvokeKey::from_text(std::string(FUZZ_INVOKE_KEY));
  }

  bridge::Bridge bridge_;  // last: its worker stops before the shell goes away
};

}  // namespace tarmel::fuzz
