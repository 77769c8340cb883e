// A one-shot timer of the loop thread: its task runs from the message loop once the delay has
// passed, unless the timer was stopped or started again before that.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace tarmel::platform::win32 {

class LoopTimer {
 public:
  LoopTimer() = default;
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Runs `task` once after `delay`; replaces a task still waiting. Call on the loop thread.
  // False when the system gave no timer.
  bool start(std::chrono::milliseconds delay, std::function<void()> task);
  void stop();
  bool running() const { return id_ != 0; }

 private:
  static void CALLBACK due(HWND, UINT, UINT_PTR id, DWORD);
  UINT_PTR id_ = 0;
};

}  // namespace tarmel::platform::win32
