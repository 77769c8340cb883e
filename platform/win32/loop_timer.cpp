#include "platform/win32/loop_timer.h"

#include <map>
#include <utility>

namespace tarmel::platform::win32 {
namespace {

// The waiting tasks by timer id. Thread timers (no window) carry no pointer of their own, so
// the id finds the task; a stopped timer's id is gone from here before its message could run.
std::map<UINT_PTR, std::function<void()>>& waiting_tasks() {
  static std::map<UINT_PTR, std::function<void()>> tasks;
  return tasks;
}

}  // namespace

LoopTimer::~LoopTimer() { stop(); }

bool LoopTimer::start(std::chrono::milliseconds delay, std::function<void()> task) {
  stop();
  const auto milliseconds = static_cast<UINT>(delay.count() < 0 ? 0 : delay.count());
  id_ = SetTimer(nullptr, 0, milliseconds, &LoopTimer::due);
  if (id_ == 0) return false;
  // The task clears this timer's id before it runs, so it may start the timer again.
  waiting_tasks()[id_] = [this, task = std::move(task)] {
    id_ = 0;
    task();
  };
  return true;
}

void LoopTimer::stop() {
  if (id_ == 0) return;
  KillTimer(nullptr, id_);
  waiting_tasks().erase(id_);
  id_ = 0;
}

void CALLBACK LoopTimer::due(HWND, UINT, UINT_PTR id, DWORD) {
  // A thread timer repeats until it is killed: this one is used once.
  KillTimer(nullptr, id);
  auto found = waiting_tasks().find(id);
  if (found == waiting_tasks().end()) return;
  std::function<void()> task = std::move(found->second);
  waiting_tasks().erase(found);
  task();
}

}  // namespace tarmel::platform::win32
