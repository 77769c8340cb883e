/*
 * Builds one JSON line per event and appends it to the log. Names are quoted through json_text,
 * while field values go in as they are, so callers must pass finished JSON.
 */
#include "recording.h"

#include <cstdio>
#include <cstdlib>

namespace stand_in {

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void record(const std::string& event, const Fields& fields) {
  const char* path = std::getenv("STAND_IN_LOG");
  if (!path) return;
  std::string line = "{\"event\":" + json_text(event);
  for (const auto& [name, value] : fields) line += "," + json_text(name) + ":" + value;
  line += "}\n";
  // Closing after each line empties the stdio buffer, so the line survives an abort right after
  // the call.
  if (FILE* log = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
}

}  // namespace stand_in
