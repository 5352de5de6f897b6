/*
 * Checks a round trip through mixed case and spaces, and the texts that must be refused.
 */
#include "libs/qel_common/src/hex.h"

#include <gtest/gtest.h>

namespace qel_common::hex {
namespace {

TEST(Hex, DecodeThenEncode_GivesLowerCaseDigits) {
  const auto bytes = decode("aA 01 Ff00");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{0xAA, 0x01, 0xFF, 0x00}));
  EXPECT_EQ(encode(*bytes), "aa01ff00");
  EXPECT_EQ(decode(""), std::vector<uint8_t>{});
}

TEST(Hex, MalformedText_DecodesToNothing) {
  // These fail on a lone digit, a bad character or a space inside a pair.
  for (const char* text : {"a", "0g", "a a", "0x01", "01 2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decode(text));
  }
}

}  // namespace
}  // namespace qel_common::hex
