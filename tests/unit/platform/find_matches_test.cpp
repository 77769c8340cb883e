/*
 * Runs FindMatches through short sequences of counts, steps and clearing, and compares the find
 * bar's text after each call. A count sets the total and puts the current match back to the first;
 * steps then move it, and clearing drops both until the next count.
 */
#include "platform/web_view/find_matches.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarmel::platform {
namespace {

TEST(FindMatches, TheBarFollowsTheCurrentMatchAroundTheEnds) {
  using Step = std::function<void(FindMatches&)>;
  const Step next = [](FindMatches& m) { m.stepped(true); };
  const Step previous = [](FindMatches& m) { m.stepped(false); };
  // The returned step runs long after this call has ended, so it holds its own copy of the total.
  const auto count = [](unsigned total) { return [total](FindMatches& m) { m.counted(total); }; };
  const Step clear = [](FindMatches& m) { m.cleared(); };
  // The limit is 1000, as the texts show. With exactly 1000 matches a step back from the first
  // wraps to 1000; with 1001 the number of the last match is not known, so the bar stays at 1, and
  // the next step gives 2.
  const struct {
    const char* name;
    std::vector<Step> steps;
    // Needs one entry for each step, since the two lists are compared whole.
    std::vector<std::string> texts;  // after each step
  } cases[] = {
      {"a new search starts at the first", {count(12)}, {"1 von 12"}},
      {"next and previous",
       {count(12), next, next, previous},
       {"1 von 12", "2 von 12", "3 von 12", "2 von 12"}},
      {"after the last comes the first", {count(2), next, next}, {"1 von 2", "2 von 2", "1 von 2"}},
      {"before the first comes the last", {count(3), previous}, {"1 von 3", "3 von 3"}},
      {"one match stays the one", {count(1), next, previous}, {"1 von 1", "1 von 1", "1 von 1"}},
      {"none", {count(0), next}, {"Keine Treffer", "Keine Treffer"}},
      {"a new search starts again", {count(5), next, count(4)}, {"1 von 5", "2 von 5", "1 von 4"}},
      {"an empty field says nothing", {count(5), clear, next}, {"1 von 5", "", ""}},
      {"steps before the count say nothing", {next}, {""}},
      {"exactly the most that are counted",
       {count(MAX_COUNTED_MATCHES), previous},
       {"1 von 1000", "1000 von 1000"}},
      {"more than that: the bar stays at the counted ends",
       {count(MAX_COUNTED_MATCHES + 1), previous, next},
       {"1 von über 1000", "1 von über 1000", "2 von über 1000"}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that no count or position carries over.
    FindMatches matches;
    std::vector<std::string> texts;
    for (const Step& step : c.steps) {
      step(matches);
      texts.push_back(matches.text());
    }
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

}  // namespace
}  // namespace tarmel::platform
