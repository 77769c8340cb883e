// The answers a person gave to pages' permission questions (page_permission_rule.h), so that
// the same question is not asked again. The lasting profile keeps them in a small text file
// across starts; a private window keeps its own only for its life. Toolkit-free: a back end
// reads and writes the file, this class reads and writes its text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web_view/page_permission_rule.h"

namespace tarmel::platform {

enum class PermissionAnswer { Allowed, Blocked };

// The file's name inside the lasting profile's data folder.
inline constexpr char PERMISSION_MEMORY_FILE[] = "page-permissions.txt";

class PermissionMemory;

// What reading a file of remembered answers gave: the answers, or, for a file that cannot be
// read, no answers and the one line the shell writes to standard error.
struct PermissionMemoryRead;

class PermissionMemory {
 public:
  // The answer remembered for `origin` (serialised) and every one of `permissions`: Blocked when
  // any of them was blocked, Allowed when all were allowed, else nothing (the person is asked).
  std::optional<PermissionAnswer> answer(std::string_view origin,
                                         PagePermissions permissions) const;
  // Remembers `answer` for `origin` and each of `permissions`, in place of earlier answers.
  void remember(std::string_view origin, PagePermissions permissions, PermissionAnswer answer);
  // The origins with `answer` remembered for `permission`, in order.
  std::vector<std::string> origins_with(PagePermission permission, PermissionAnswer answer) const;

  // The file's text: a first line naming the format, then one line per answer:
  // "<origin> <permission name> allow|block".
  std::string to_text() const;
  // Reads a file's text; `file` names it in the error line. An empty text (no file yet) holds
  // no answers and is no error.
  static PermissionMemoryRead from_text(std::string_view text, std::string_view file);

 private:
  std::map<std::pair<std::string, PagePermission>, PermissionAnswer> answers_;
};

struct PermissionMemoryRead {
  PermissionMemory memory;
  std::optional<std::string> error_line;
};

}  // namespace tarmel::platform
