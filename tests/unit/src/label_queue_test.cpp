// The order of requests per window label.
#include "src/label_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  EXPECT_TRUE(queue->run("a", waiting_step("a1")));
  EXPECT_TRUE(queue->run("a", instant_step("a2")));
  EXPECT_TRUE(queue->run("a", waiting_step("a3")));
  EXPECT_TRUE(queue->run("b", instant_step("b1")));
  EXPECT_TRUE(queue->run("b", instant_step("b2")));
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
  EXPECT_TRUE(queue->run("a", instant_step("a4")));
  EXPECT_EQ(ran.back(), "a4");
}

TEST(LabelQueue, ALongRowOfStepsThatFinishAtOnceDoesNotNest) {
  constexpr int ROW = 200000;
  auto queue = LabelQueue::create(ROW);
  std::function<void()> first_done;
  ASSERT_TRUE(queue->run("a", [&](std::function<void()> done) { first_done = std::move(done); }));
  int ran = 0;
  for (int i = 0; i < ROW; ++i)
    ASSERT_TRUE(queue->run("a", [&](std::function<void()> done) {
      ++ran;
      done();
    }));
  first_done();  // would overflow the stack if each step started the next one inside it
  EXPECT_EQ(ran, ROW);
  EXPECT_FALSE(queue->busy("a"));
}

// Steps that would wait are counted over all labels; once MAX_WAITING_LABEL_STEPS wait, the
// next one that would wait is refused unrun, while a step that can run at once never is. As
// waiting steps start, room comes back.
TEST(LabelQueue, RefusesAStepThatWouldWaitWhileTheMostThatMayWaitDo) {
  auto queue = LabelQueue::create();
  std::vector<std::function<void()>> running;
  std::vector<std::string> ran;
  auto step = [&](std::string name) {
    return [&, name](std::function<void()> done) {
      ran.push_back(name);
      running.push_back(std::move(done));
    };
  };
  ASSERT_TRUE(queue->run("a", step("a-running")));
  ASSERT_TRUE(queue->run("b", step("b-running")));
  for (std::size_t i = 0; i < MAX_WAITING_LABEL_STEPS; ++i)
    ASSERT_TRUE(queue->run(i % 2 ? "a" : "b", step("waits")));

  for (const char* label : {"a", "b"}) {
    auto refused = queue->run(label, step("refused"));
    ASSERT_FALSE(refused) << label;
    EXPECT_NE(refused.error().message.find(std::to_string(MAX_WAITING_LABEL_STEPS)),
              std::string::npos)
        << refused.error().message;
  }
  EXPECT_TRUE(queue->run("c", step("c-running")));  // runs at once: nothing of "c" waits
  EXPECT_EQ(ran, (std::vector<std::string>{"a-running", "b-running", "c-running"}));

  running.at(0)();  // a-running finishes; a waiting step of "a" runs, one place is free
  ASSERT_EQ(ran.size(), 4u);
  EXPECT_TRUE(queue->run("b", step("waits-again")));
  EXPECT_FALSE(queue->run("b", step("refused")));
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "refused"), 0);
}

}  // namespace
}  // namespace tarmel
