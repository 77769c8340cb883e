// Requests that act on one window label, run one after another: a request that closes the
// window holding a label and opens another under it must not overlap with the next request
// for that label, or the next one would find the label still taken, or close the wrong window.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tarmel {

class LabelQueue : public std::enable_shared_from_this<LabelQueue> {
 public:
  // A step is told `done` and calls it once it has finished, within its call or later from
  // an event (a window gone); the next step of its label starts then.
  using Step = std::function<void(std::function<void()> done)>;

  static std::shared_ptr<LabelQueue> create();

  // Runs `step` at once when no step of `label` is waiting or running, else after them.
  // Steps of other labels neither wait for it nor hold it up.
  void run(const std::string& label, Step step);

  // True while a step of `label` is running or waiting.
  bool busy(const std::string& label) const { return steps_.count(label) != 0; }

 private:
  LabelQueue() = default;
  void start(const std::string& label);
  // Drops the finished front step; true when another one waits.
  bool pop(const std::string& label);

  // Per label, the running step first, then those that wait.
  std::map<std::string, std::deque<Step>> steps_;
};

}  // namespace tarmel
