// The order of requests per window label.
#include "src/label_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarmel {
namespace {

TEST(LabelQueue, StepsOfOneLabelRunOneAfterAnotherAndOtherLabelsDoNotWait) {
  auto queue = LabelQueue::create();
  std::vector<std::string> ran;
  std::deque<std::function<void()>> unfinished;  // stays in place while it grows
  auto waiting_step = [&](std::string name) {
    return [&, name](std::function<void()> done) {
      ran.push_back(name);
      unfinished.push_back(std::move(done));
    };
  };
  auto instant_step = [&](std::string name) {
    return [&, name](std::function<void()> done) {
      ran.push_back(name);
      done();
      done();  // a second call changes nothing
    };
  };
  queue->run("a", waiting_step("a1"));
  queue->run("a", instant_step("a2"));
  queue->run("a", waiting_step("a3"));
  queue->run("b", instant_step("b1"));
  queue->run("b", instant_step("b2"));
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_TRUE(queue->busy("a"));
  EXPECT_FALSE(queue->busy("b"));

  // a1 finishes: a2 runs and finishes within its call, so a3 starts at once.
  unfinished.at(0)();
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "b2", "a2", "a3"}));
  unfinished.at(0)();  // finishing a1 again starts nothing
  EXPECT_EQ(ran.size(), 5u);
  unfinished.at(1)();
  EXPECT_FALSE(queue->busy("a"));
  queue->run("a", instant_step("a4"));
  EXPECT_EQ(ran.back(), "a4");
}

TEST(LabelQueue, ALongRowOfStepsThatFinishAtOnceDoesNotNest) {
  auto queue = LabelQueue::create();
  std::function<void()> first_done;
  queue->run("a", [&](std::function<void()> done) { first_done = std::move(done); });
  constexpr int ROW = 200000;
  int ran = 0;
  for (int i = 0; i < ROW; ++i)
    queue->run("a", [&](std::function<void()> done) {
      ++ran;
      done();
    });
  first_done();  // would overflow the stack if each step started the next one inside it
  EXPECT_EQ(ran, ROW);
  EXPECT_FALSE(queue->busy("a"));
}

}  // namespace
}  // namespace tarmel
