#include "support/semver.h"

#include <gtest/gtest.h>

namespace tarmel::semver {
namespace {

struct ValidCase {
  const char* text;
  Version expected;
};

TEST(SemverParse, AcceptsVersionsAndKeepsEveryPart) {
  const ValidCase cases[] = {
      {"1.0.0", {1, 0, 0, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.2.3-alpha", {1, 2, 3, "alpha", ""}},
      {"1.2.3-rc.1", {1, 2, 3, "rc.1", ""}},
      {"1.2.3-0.3.7", {1, 2, 3, "0.3.7", ""}},
      {"1.2.3-x-y.z--", {1, 2, 3, "x-y.z--", ""}},
      {"1.2.3+build.5", {1, 2, 3, "", "build.5"}},
      {"1.2.3+007", {1, 2, 3, "", "007"}},
      {"1.2.3-beta.2+exp.sha.5114f85", {1, 2, 3, "beta.2", "exp.sha.5114f85"}},
      {"1.0.0-a+b-c", {1, 0, 0, "a", "b-c"}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    auto version = parse(c.text);
    ASSERT_TRUE(version.ok()) << c.text << ": " << version.error().message;
    EXPECT_EQ(*version, c.expected) << c.text;
    EXPECT_EQ(to_string(*version), c.text);
  }
}

TEST(SemverParse, RejectsMalformedVersions) {
  const char* cases[] = {
      "",
      "1",
      "1.0",
      "1.0.0.0",
      "v1.0.0",
      "1.0.0 ",
      "01.0.0",
      "1.00.0",
      "1.0.-1",
      "1..0",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-alpha..1",
      "1.0.0-01",
      "1.0.0-al_pha",
      "1.0.0+build!",
      "18446744073709551616.0.0",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parse(text).ok()) << '"' << text << '"';
  }
}

TEST(SemverParse, ErrorNamesThePart) {
  EXPECT_EQ(parse("1.02.0").error().message, "minor version has a leading zero");
  EXPECT_EQ(parse("1.0").error().message, "expected major.minor.patch");
}

}  // namespace
}  // namespace tarmel::semver
