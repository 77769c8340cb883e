#include "support/glob.h"

#include <gtest/gtest.h>

namespace tarmel {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(GlobMatch, MatchesWholeTextWithStarAsAnyRun) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},  // whole label, not a prefix
      {"main", "xmain", false},  // not a suffix
      {"main", "Main", false},   // case matters
      {"*", "", true},
      {"*", "anything/at:all", true},
      {"", "", true},
      {"", "a", false},
      {"imp-*", "imp-", true},
      {"imp-*", "imp-42", true},
      {"imp-*", "main", false},
      {"*-x", "a-b-x", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no exponential blow-up
      {"https://*", "https://erp.example/x?y#z", true},
      {"https://*", "http://erp.example", false},
      {"mailto:*", "mailto:", true},
      {"**", "x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace tarmel
