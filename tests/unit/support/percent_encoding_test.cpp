#include "support/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tarmel {
namespace {

struct EncodeCase {
  std::string input;
  EncodeSet set;
  std::string expected;
};

TEST(PercentEncode, EachSetEncodesItsOwnBytesOnly) {
  const EncodeCase cases[] = {
      {"a b\x01\x7F", EncodeSet::C0Control, "a b%01%7F"},
      {"\xC3\xA4", EncodeSet::C0Control, "%C3%A4"},
      {"a b\"<>`#", EncodeSet::Fragment, "a%20b%22%3C%3E%60#"},
      {"a b\"<>`#'", EncodeSet::Query, "a%20b%22%3C%3E`%23'"},
      {"'", EncodeSet::SpecialQuery, "%27"},
      {"?`{}^/|", EncodeSet::Path, "%3F%60%7B%7D^/|"},
      {"/:;=@[\\]^|$", EncodeSet::Userinfo, "%2F%3A%3B%3D%40%5B%5C%5D%5E%7C$"},
      {"$%&+,!", EncodeSet::Component, "%24%25%26%2B%2C!"},
      {"!'()~*-._", EncodeSet::FormUrlencoded, "%21%27%28%29%7E*-._"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.input, c.set), c.expected) << c.input;
  }
}

TEST(PercentDecode, DecodesValidEscapesAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"%41%62c", "Abc"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"100%25", "100%"},
      {"%00", std::string(1, '\0')},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(percent_decode(input), expected) << input;
  }
}

TEST(Utf8DecodeLossy, ReplacesEachMaximalInvalidSubpart) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\xC3\xA4", "\xC3\xA4"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                          // truncated at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"a\xC3\xA4\xFF\xFF"
       "b\xE2\x82"
       "c\xC3\xA4",  // runs around replacements
       "a\xC3\xA4\xEF\xBF\xBD\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xC3\xA4"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(utf8_decode_lossy(input), expected);
    EXPECT_EQ(is_valid_utf8(input), input == expected);
  }
}

}  // namespace
}  // namespace tarmel
