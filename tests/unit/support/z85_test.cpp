/*
 * Pins z85_encode to a known vector, to both ends of its digit range and to its length rule, where
 * a bad length comes back as an error value.
 */
#include "support/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tarmel {
namespace {

TEST(Z85Encode, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  auto text = z85_encode(bytes);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85Encode, UsesFirstAndLastDigitsAtTheExtremes) {
  // Sixteen bytes are four groups of four, and each group becomes five digits, hence 20
  // characters.
  const std::vector<std::uint8_t> zeros(16, 0x00);
  const std::vector<std::uint8_t> ones(16, 0xFF);
  EXPECT_EQ(*z85_encode(zeros), std::string(20, '0'));
  // "%nSc0" is the Z85 form of 0xFFFFFFFF.
  EXPECT_EQ(*z85_encode(ones), "%nSc0%nSc0%nSc0%nSc0");
}

TEST(Z85Encode, RefusesLengthsThatAreNotAMultipleOfFour) {
  const std::vector<std::uint8_t> bytes(5, 1);
  auto text = z85_encode(bytes);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message, "Z85 input length must be a multiple of 4");
  EXPECT_EQ(*z85_encode(std::vector<std::uint8_t>{}), "");
}

}  // namespace
}  // namespace tarmel
