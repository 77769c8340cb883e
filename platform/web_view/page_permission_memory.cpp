/*
 * Keeps allow and block answers per pair of origin and permission, and turns them into text and
 * back. Reading fills the memory through remember, so a later line for the same pair replaces an
 * earlier one. The text is taken whole or not at all: the first line that does not fit discards
 * every answer.
 */
#include "platform/web_view/page_permission_memory.h"

#include "support/url/url.h"

namespace tarmel::platform {
namespace {

constexpr std::string_view FORMAT_LINE = "tarmel page permissions 1";
constexpr std::string_view ALLOW_WORD = "allow";
constexpr std::string_view BLOCK_WORD = "block";

// Splits at each single space, so two in a row give an empty word between them, while one trailing
// space adds none. The words point into `line` and live no longer than its text.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    words.push_back(line.substr(at, end == std::string_view::npos ? line.size() - at : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return words;
}

// An origin as the file holds it: a serialised tuple origin, nothing more.
bool is_serialised_origin(std::string_view text) {
  const auto parsed = url::parse(text);
  return parsed.ok() && parsed->origin() != "null" && parsed->origin() == text;
}

}  // namespace

std::optional<PermissionAnswer> PermissionMemory::answer(std::string_view origin,
                                                         PagePermissions permissions) const {
  // Without this, an empty set would pass the loop untouched and come out as Allowed.
  if (permissions.empty()) return std::nullopt;
  bool all_allowed = true;
  for (const PagePermission permission : ALL_PAGE_PERMISSIONS) {
    if (!permissions.has(permission)) continue;
    const auto found = answers_.find({std::string(origin), permission});
    if (found == answers_.end()) {
      // The loop goes on, because a block found later outweighs a missing answer: unanswered and
      // blocked gives Blocked, unanswered and allowed gives nothing.
      all_allowed = false;
      continue;
    }
    if (found->second == PermissionAnswer::Blocked) return PermissionAnswer::Blocked;
  }
  if (all_allowed) return PermissionAnswer::Allowed;
  return std::nullopt;
}

void PermissionMemory::remember(std::string_view origin, PagePermissions permissions,
                                PermissionAnswer answer) {
  for (const PagePermission permission : ALL_PAGE_PERMISSIONS)
    if (permissions.has(permission)) answers_[{std::string(origin), permission}] = answer;
}

std::vector<std::string> PermissionMemory::origins_with(PagePermission permission,
                                                        PermissionAnswer answer) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : answers_)
    if (key.second == permission && value == answer) out.push_back(key.first);
  return out;
}

std::string PermissionMemory::to_text() const {
  std::string out(FORMAT_LINE);
  out += '\n';
  for (const auto& [key, value] : answers_) {
    out += key.first;
    out += ' ';
    out += page_permission_name(key.second);
    out += ' ';
    out += value == PermissionAnswer::Allowed ? ALLOW_WORD : BLOCK_WORD;
    out += '\n';
  }
  return out;
}

PermissionMemoryRead PermissionMemory::from_text(std::string_view text, std::string_view file) {
  PermissionMemoryRead read;
  if (text.empty()) return read;
  const auto fail = [&](std::size_t line_number) {
    // Drops what earlier lines already stored, so an error never comes with half the answers.
    read.memory = {};
    read.error_line = "tarmel: the remembered permission answers in " + std::string(file) +
                      " cannot be read (line " + std::to_string(line_number) +
                      "); the pages' questions are asked again\n";
    return read;
  };
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line =
        text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
    // A final newline starts no further line, but an empty line in between has no words and fails.
    at = end == std::string_view::npos ? text.size() : end + 1;
    ++line_number;
    if (line_number == 1) {
      if (line != FORMAT_LINE) return fail(line_number);
      continue;
    }
    const auto words = words_of(line);
    if (words.size() != 3 || !is_serialised_origin(words[0])) return fail(line_number);
    const auto permission = page_permission_of_name(words[1]);
    if (!permission) return fail(line_number);
    if (words[2] == ALLOW_WORD)
      read.memory.remember(words[0], *permission, PermissionAnswer::Allowed);
    else if (words[2] == BLOCK_WORD)
      read.memory.remember(words[0], *permission, PermissionAnswer::Blocked);
    else
      return fail(line_number);
  }
  return read;
}

}  // namespace tarmel::platform
