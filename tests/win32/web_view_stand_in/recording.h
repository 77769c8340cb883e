// The stand-in loader's record: one JSON object per line, appended to the file named by
// STAND_IN_LOG, so a test reads what the shell asked of the web view and in which order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace stand_in {

// A string as a JSON string literal.
std::string json_text(const std::string& text);

using Fields = std::vector<std::pair<std::string, std::string>>;  // name -> JSON value

void record(const std::string& event, const Fields& fields = {});

}  // namespace stand_in
