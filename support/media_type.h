// Reading a "Content-Type" value as a media type.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel {

// The essence of a media type, "type/subtype" in lower case, with parameters dropped:
// "Application/JSON; charset=utf-8" gives "application/json". Fails with "unknown content type"
// when the value is not a token, "/", a token.
Result<std::string> parse_media_type_essence(std::string_view value);

}  // namespace tarmel
