// The program's one instance per user session, claimed by identifier. The hand-over to the
// running instance's loop window needs a display: test_win32_shell.py proves it with the shell.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/single_instance.h"

namespace tarmel::platform::win32 {
namespace {

constexpr char IDENTIFIER[] = "de.tarmel.erp.instance-test";
constexpr char OTHER_IDENTIFIER[] = "de.tarmel.erp.instance-test-other";

TEST(SingleInstance, OneClaimPerIdentifierWhileItsHolderRuns) {
  auto first = std::make_unique<SingleInstance>(IDENTIFIER);
  EXPECT_FALSE(first->handed_over());
  {
    // No running window to find here: the later claim ends its wait, does not take the
    // instance, and knows the running one never answered (it says so instead of handing over).
    SingleInstance later(IDENTIFIER);
    EXPECT_FALSE(later.handed_over());
    EXPECT_TRUE(later.running_one_silent());
  }
  {
    SingleInstance other(OTHER_IDENTIFIER);
    EXPECT_FALSE(other.handed_over()) << "another identifier is another program";
  }
  // Once the running instance has ended, the next start is the instance.
  first.reset();
  SingleInstance next(IDENTIFIER);
  EXPECT_FALSE(next.handed_over());
}

}  // namespace
}  // namespace tarmel::platform::win32
