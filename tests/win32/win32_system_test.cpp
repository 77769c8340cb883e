// The operating system's services on Windows: command-line quoting, the program runner,
// random bytes, the user's base folders, and what the desktop's opener checks and reports.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/system_services.h"
#include "platform/win32/command_line.h"

namespace tarmel::platform {
namespace {

// Backslashes are literal unless they stand before a quote. Hence a\\b stays as it is, while the
// one in a\"b is doubled and another added to escape the quote, three in all. The trailing one of
// a quoted folder is doubled too, or it would escape the closing quote. An empty argument needs
// its quotes, or it would vanish from the line.
TEST(QuoteArgument, TheRuntimeSplitsTheLineBackIntoTheSameArguments) {
  const struct {
    const wchar_t* argument;
    const wchar_t* quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
      {L"a\\\\b", L"a\\\\b"},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"tab\there", L"\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::quote_argument(c.argument), c.quoted);
}

// A non-zero exit is an error that names the program and its status. A program that cannot be
// started and an empty vector, which names no program, are errors as well.
TEST(RunProgramOnWindows, RunsAnArgumentVectorAndReportsTheExit) {
  EXPECT_TRUE(run_program({"cmd.exe", "/c", "exit 0"}).ok());
  auto failed = run_program({"cmd.exe", "/c", "exit 3"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "cmd.exe exited with status 3");
  EXPECT_FALSE(run_program({"Z:\\nonexistent\\program.exe"}).ok());
  EXPECT_FALSE(run_program({}).ok());
}

// Both arrays start as zeros, so a call that reported success without writing anything would leave
// them equal and fail here.
TEST(FillRandomBytes, TwoDrawsDiffer) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(fill_random_bytes(first).ok());
  ASSERT_TRUE(fill_random_bytes(second).ok());
  EXPECT_NE(first, second);
}

TEST(UserBaseDirectories, AppFoldersAreTheKnownFoldersJoinedWithTheIdentifier) {
  auto folders = user_base_directories("de.tarmel.erp");
  ASSERT_EQ(folders.size(), 9u);
  EXPECT_EQ(folders["appLocalData"], folders["localData"] + "\\de.tarmel.erp");
  EXPECT_EQ(folders["appData"], folders["data"] + "\\de.tarmel.erp");
  EXPECT_EQ(folders["appCache"], folders["cache"] + "\\de.tarmel.erp");
  EXPECT_EQ(folders["appConfig"], folders["config"] + "\\de.tarmel.erp");
  EXPECT_FALSE(folders["home"].empty());
}

// Forward slashes, a different case and a ".." step must all reach the same existing folder.
TEST(PathExists, DriveAndBothSeparators) {
  const struct {
    const char* path;
    bool exists;
  } cases[] = {
      {"C:\\windows", true},
      {"C:/windows/system32", true},
      {"c:\\WINDOWS\\..\\windows", true},
      {"C:\\windows\\no-such-file.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_exists(c.path), c.exists) << c.path;
}

// ShellExecuteW's failure comes back as a result with the target and the reason.
TEST(OpenWithDefaultHandler, AMissingFileIsAClearError) {
  auto missing = open_with_default_handler("C:\\windows\\no-such-file.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message,
            "could not open C:\\windows\\no-such-file.txt: the file was not found");
}

}  // namespace
}  // namespace tarmel::platform
