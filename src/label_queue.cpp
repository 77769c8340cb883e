#include "src/label_queue.h"

#include <string>
#include <utility>

namespace tarmel {

std::shared_ptr<LabelQueue> LabelQueue::create(std::size_t max_waiting) {
  return std::shared_ptr<LabelQueue>(new LabelQueue(max_waiting));
}

Result<void> LabelQueue::run(const std::string& label, Step step) {
  if (busy(label)) {
    if (waiting_ >= max_waiting_)
      return Error{"too many window requests are waiting (" + std::to_string(max_waiting_) +
                   "); ask again once a window has opened or closed"};
    ++waiting_;
    steps_.at(label).push_back(std::move(step));
    return success();
  }
  steps_[label].push_back(std::move(step));
  start(label);
  return success();
}

// Runs the front step of `label`, and the next ones while steps finish within their call, so
// a long row of such steps does not nest one call in the other.
void LabelQueue::start(const std::string& label) {
  struct Turn {
    bool returned = false;
    bool done = false;
  };
  for (;;) {
    auto turn = std::make_shared<Turn>();
    // The step is moved out: it may release what it holds while the queue changes.
    Step step = std::move(steps_.at(label).front());
    step([self = shared_from_this(), label, turn] {
      if (turn->done) return;
      turn->done = true;
      if (turn->returned && self->pop(label)) self->start(label);
    });
    turn->returned = true;
    if (!turn->done || !pop(label)) return;
  }
}

bool LabelQueue::pop(const std::string& label) {
  auto found = steps_.find(label);
  found->second.pop_front();
  if (!found->second.empty()) {
    --waiting_;  // the next step of the label runs now
    return true;
  }
  steps_.erase(found);
  return false;
}

}  // namespace tarmel
