#include "libs/qel_common/src/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel_common::base64 {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, Encode_UsesStandardAlphabetWithPadding) {
  EXPECT_EQ(encode(bytes_of("")), "");
  EXPECT_EQ(encode(bytes_of("A")), "QQ==");
  EXPECT_EQ(encode(bytes_of("AB")), "QUI=");
  EXPECT_EQ(encode(std::vector<uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64, Decode_AcceptsOnlyCanonicalPaddedText) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUJD", "ABC"},
      {"QQ", std::nullopt},        // padding missing
      {"QQ=", std::nullopt},       // padding short
      {"QQ== ", std::nullopt},     // trailing white space
      {" QQ==", std::nullopt},     // leading white space
      {"QUJD\n", std::nullopt},    // line break
      {"QQ==QQ==", std::nullopt},  // text after the padding
      {"QR==", std::nullopt},      // non-canonical trailing bits
      {"QUJ*", std::nullopt},      // outside the alphabet
      {"-_8=", std::nullopt},      // URL-safe alphabet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto decoded = decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
    if (decoded) {
      EXPECT_EQ(*decoded, bytes_of(*c.decoded));
    }
  }
}

TEST(Base64, EncodeThenDecode_GivesEveryByteBack) {
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  for (size_t n = 0; n <= all.size(); n += 37) {
    std::vector<uint8_t> part(all.begin(), all.begin() + n);
    EXPECT_EQ(decode(encode(part)), part);
  }
}

}  // namespace
}  // namespace qel_common::base64
