// The lexical path rules of Linux and of Windows, each one table per operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/path/posix_path.h"
#include "support/path/windows_path.h"

namespace tarmel {
namespace {

struct Case {
  std::string got;
  std::string expected;
};

void expect_all(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PosixPath, LexicalOperations) {
  using namespace posix_path;
  expect_all({
      {normalize_path("/a/./b/../c/"), "/a/c/"},
      {normalize_path(""), "."},
      {normalize_path("../../x"), "../../x"},
      {normalize_path("/../x"), "/x"},
      {normalize_path("a/.."), "."},
      {normalize_path("a\\b"), "a\\b"},
      {join_paths({"/home", "user/", "../docs", "", "f.txt"}), "/home/docs/f.txt"},
      {join_paths({}), "."},
      {resolve_path({"a", "/b", "c/../d"}, "/cwd"), "/b/d"},
      {resolve_path({"a/"}, "/cwd"), "/cwd/a"},
      {resolve_path({}, "/cwd"), "/cwd"},
      {dirname_of("/a/b/"), "/a"},
      {dirname_of("/a"), "/"},
      {dirname_of("a"), "."},
      {basename_of("/a/b.txt"), "b.txt"},
      {basename_of("/a/b.txt", ".txt"), "b"},
      {basename_of("/a/dir/"), "dir"},
      {extname_of("/a/b.tar.gz"), ".gz"},
      {extname_of("/a/.bashrc"), ""},
      {extname_of("/a/b."), "."},
  });
}

TEST(WindowsPath, NormalizeKeepsTheRootAndWritesBackslashes) {
  using namespace windows_path;
  expect_all({
      {normalize_path("C:/a/./b/../c/"), "C:\\a\\c\\"},
      {normalize_path("C:\\..\\x"), "C:\\x"},
      {normalize_path("C:\\.."), "C:\\"},
      {normalize_path("C:a\\..\\..\\x"), "C:..\\x"},
      {normalize_path("C:"), "C:."},
      {normalize_path(""), "."},
      {normalize_path("a/b\\c"), "a\\b\\c"},
      {normalize_path("../../x"), "..\\..\\x"},
      {normalize_path("\\\\server\\share"), "\\\\server\\share\\"},
      {normalize_path("//server/share/../x"), "\\\\server\\share\\x"},
      {normalize_path("\\\\server"), "\\server"},
      {normalize_path("\\rooted\\..\\.."), "\\"},
      {normalize_path("/"), "\\"},
  });
}

TEST(WindowsPath, JoinAndResolve) {
  using namespace windows_path;
  expect_all({
      {join_paths({"C:\\Users", "me/", "..\\docs", "", "f.txt"}), "C:\\Users\\docs\\f.txt"},
      {join_paths({}), "."},
      {join_paths({"//server", "share", "x"}), "\\\\server\\share\\x"},
      // Separators that only the joining put side by side make no share.
      {join_paths({"\\", "\\server", "share"}), "\\server\\share"},
      {resolve_path({"a", "D:\\b", "c\\..\\d"}, "C:\\cwd"), "D:\\b\\d"},
      {resolve_path({"a/"}, "C:\\cwd"), "C:\\cwd\\a"},
      {resolve_path({}, "C:\\cwd"), "C:\\cwd"},
      {resolve_path({"\\rooted"}, "C:\\cwd"), "C:\\rooted"},
      {resolve_path({"C:rel"}, "c:\\cwd"), "C:\\cwd\\rel"},
      {resolve_path({"D:rel"}, "C:\\cwd"), "D:\\rel"},
      {resolve_path({"C:\\a", "D:b"}, "C:\\cwd"), "D:\\b"},
      {resolve_path({"\\\\srv\\sh\\x", "..\\..\\y"}, "C:\\cwd"), "\\\\srv\\sh\\y"},
      {resolve_path({"C:\\..\\.."}, "D:\\cwd"), "C:\\"},
  });
}

TEST(WindowsPath, SegmentsOfAPath) {
  using namespace windows_path;
  expect_all({
      {dirname_of("C:\\a\\b\\"), "C:\\a"},
      {dirname_of("C:\\a"), "C:\\"},
      {dirname_of("C:\\"), "C:\\"},
      {dirname_of("C:a"), "C:"},
      {dirname_of("C:/a/b"), "C:/a"},
      {dirname_of("\\\\srv\\sh\\x"), "\\\\srv\\sh\\"},
      {dirname_of("\\\\srv\\sh"), "\\\\srv\\sh"},
      {dirname_of("\\x"), "\\"},
      {dirname_of("a"), "."},
      {dirname_of(""), "."},
      {basename_of("C:\\a\\b.txt"), "b.txt"},
      {basename_of("C:/a/b.txt", ".txt"), "b"},
      {basename_of("C:b.txt"), "b.txt"},
      {basename_of("C:\\"), ""},
      {basename_of("a/dir\\"), "dir"},
      {extname_of("C:\\a\\b.tar.gz"), ".gz"},
      {extname_of("C:\\a\\.profile"), ""},
      {extname_of("C:x."), "."},
  });
}

// Absolute on Windows means a drive or share and a root after it: what the opener needs, as the
// current folder plays no part in it.
TEST(WindowsPath, AbsoluteNeedsADriveOrShareAndARoot) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {
      {"C:\\x", true},          {"c:/x", true},          {"\\\\server\\share\\x", true},
      {"//server/share", true}, {"C:relative", false},   {"\\rooted", false},
      {"/rooted", false},       {"relative", false},     {"", false},
      {"\\\\server", false},    {"\\\\server\\", false}, {"C:", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows_path::is_absolute_path(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace tarmel
