// The page bridge the bridge fuzzers call: the shared test bridge (tests/support/test_bridge.h)
// with one worker thread: the recording window shell with the windows "main" and "imp-1", the
// compiled permissions, every built-in command group and a desktop opener that only writes
// down what it would hand over.
//
// One bridge serves every input of a fuzzer process: building one per input (its worker thread
// and every command group) cost more than the call itself. So that no input changes the next,
// a fuzzer calls settle(), which waits until the input's work is done, reads what it needs,
// and calls reset(), which puts back everything an input can change: the listeners, the
// pending channel bodies (both with their ids from 0 again), the shell's windows and recorded
// calls, and the programs started.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_bridge.h"

namespace tarmel::fuzz {

inline constexpr std::string_view FUZZ_INVOKE_KEY = testing::TEST_INVOKE_KEY;

using testing::LoopShell;

class BridgeHarness {
 public:
  // The process's harness, made on first use.
  static BridgeHarness& shared() {
    static BridgeHarness harness;
    return harness;
  }

  BridgeHarness(const BridgeHarness&) = delete;
  BridgeHarness& operator=(const BridgeHarness&) = delete;

  bridge::Bridge& bridge() { return test_.bridge; }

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
      bridge().workers().submit([this, &idle] { shell.post_to_loop([&idle] { idle = true; }); });
      while (!idle) {
        if (!shell.drain()) shell.wait_for_task();
      }
    } while (shell.drain());
  }

  // Puts the bridge and the shell back as they were made. Call after settle().
  void reset() { test_.reset(); }

  // The scripts evaluated in `label`, in order.
  std::vector<std::string> scripts_in(std::string_view label) const {
    return test_.scripts_in(label);
  }

 private:
  BridgeHarness() : test_(build_resolved_permissions(), 1) {}

  testing::TestBridge test_;

 public:
  LoopShell& shell = test_.shell;
  // Written by the worker thread; read after settle().
  std::vector<std::vector<std::string>>& launched = test_.launched;
};

}  // namespace tarmel::fuzz
