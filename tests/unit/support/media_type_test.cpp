#include "support/media_type.h"

#include <gtest/gtest.h>

namespace tarmel {
namespace {

TEST(MediaType, EssenceIsLowerCaseTypeAndSubtype) {
  const std::pair<const char*, const char*> cases[] = {
      {"application/json", "application/json"},
      {"Application/JSON; charset=utf-8", "application/json"},
      {"  text/plain ;q=1", "text/plain"},
      {"application/octet-stream", "application/octet-stream"},
      {"application/vnd.api+json", "application/vnd.api+json"},
  };
  for (const auto& [value, essence] : cases) {
    auto parsed = parse_media_type_essence(value);
    ASSERT_TRUE(parsed.ok()) << value;
    EXPECT_EQ(*parsed, essence);
  }
}

TEST(MediaType, UnparsableValuesFail) {
  for (const char* value : {"", "json", "application/", "/json", "application/js on",
                            "application/json/x", "text/\"plain\""}) {
    auto parsed = parse_media_type_essence(value);
    ASSERT_FALSE(parsed.ok()) << value;
    EXPECT_EQ(parsed.error().message, "unknown content type");
  }
}

}  // namespace
}  // namespace tarmel
