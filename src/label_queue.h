// Requests that act on one window label, run one after another: a request that closes the
// window holding a label and opens another under it must not overlap with the next request
// for that label, or the next one would find the label still taken, or close the wrong window.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/result.h"

namespace tarmel {

// How many steps may wait, over all labels, behind those that run: a page that asks for
// windows faster than they close is told so, and no unbounded row of its calls is kept.
inline constexpr std::size_t MAX_WAITING_LABEL_STEPS = 64;

class LabelQueue : public std::enable_shared_from_this<LabelQueue> {
 public:
  // A step is told `done` and calls it once it has finished, within its call or later from
  // an event (a window gone); the next step of its label starts then.
  using Step = std::function<void(std::function<void()> done)>;

  // A queue in which at most `max_waiting` steps wait at a time.
  static std::shared_ptr<LabelQueue> create(std::size_t max_waiting = MAX_WAITING_LABEL_STEPS);

  // Runs `step` at once when no step of `label` is waiting or running, else after them.
  // Steps of other labels neither wait for it nor hold it up. A step that would wait while
  // `max_waiting` steps already do is refused, unrun, with an error that says so.
  Result<void> run(const std::string& label, Step step);

  // True while a step of `label` is running or waiting.
  bool busy(const std::string& label) const { return steps_.count(label) != 0; }

 private:
  explicit LabelQueue(std::size_t max_waiting) : max_waiting_(max_waiting) {}
  void start(const std::string& label);
  // Drops the finished front step; true when another one waits.
  bool pop(const std::string& label);

  // Per label, the running step first, then those that wait.
  std::map<std::string, std::deque<Step>> steps_;
  const std::size_t max_waiting_;
  std::size_t waiting_ = 0;  // steps in steps_ that are not the front one of their label
};

}  // namespace tarmel
