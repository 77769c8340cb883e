#include "src/label_queue.h"

#include <utility>

namespace tarmel {

std::shared_ptr<LabelQueue> LabelQueue::create() {
  return std::shared_ptr<LabelQueue>(new LabelQueue());
}

void LabelQueue::run(const std::string& label, Step step) {
  auto& waiting = steps_[label];
  waiting.push_back(std::move(step));
  if (waiting.size() == 1) start(label);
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
  if (!found->second.empty()) return true;
  steps_.erase(found);
  return false;
}

}  // namespace tarmel
