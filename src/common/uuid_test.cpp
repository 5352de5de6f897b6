/*
 * Checks the text form of fresh UUIDs, the accepted spellings and the refused ones. One sample
 * UUID serves as the reference: its spellings must all parse to equal bytes, and small changes to
 * it must parse to nothing.
 */
#include "src/common/uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace libtessavar::common {
namespace {

constexpr char kText[] = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, NewV4_IsLowercaseHyphenatedWithVersionAndVariant) {
  Uuid uuid = Uuid::new_v4();
  std::string text = uuid.to_string();
  ASSERT_EQ(text.size(), 36u);
  for (size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(text[i], '-');
    } else {
      EXPECT_TRUE((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'));
    }
  }
  // Character 14 is the high digit of byte 6, the version; character 19 is the high digit of byte
  // 8, whose top two bits are the variant.
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
  EXPECT_EQ(Uuid::parse(text), uuid);
}

// 122 bits are random, so a chance match is not a practical concern.
TEST(Uuid, NewV4_TwoCallsDiffer) { EXPECT_NE(Uuid::new_v4(), Uuid::new_v4()); }

TEST(Uuid, Parse_StandardForms_GiveTheSameBytes) {
  const std::string forms[] = {
      kText,
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  std::optional<Uuid> expected = Uuid::parse(kText);
  ASSERT_TRUE(expected.has_value());
  // The first and last bytes pin the digit order, which comparing the forms with each other would
  // not.
  EXPECT_EQ(expected->bytes[0], 0x67);
  EXPECT_EQ(expected->bytes[15], 0xc8);
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    EXPECT_EQ(Uuid::parse(form), expected);
  }
  EXPECT_EQ(expected->to_string(), kText);
}

TEST(Uuid, Parse_MalformedTexts_AreRefused) {
  // The refusals happen at different stages. The misplaced hyphen still gives 36 characters, so
  // the position check must catch it, while the bad digits get as far as `from_digits`. The
  // uppercase prefix is not recognised, so that text is simply too long, and after "urn:uuid:" the
  // simple form is too short.
  const std::string texts[] = {
      "",
      "not a uuid",
      "67e55044-10b1-426f-9247-bb680e5fe0c",    // one digit short
      "67e55044-10b1-426f-9247-bb680e5fe0c8a",  // one digit long
      "67e5504-410b1-426f-9247-bb680e5fe0c8",   // hyphen out of place
      "67e55044+10b1+426f+9247+bb680e5fe0c8",   // other separators
      "67e55044-10b1-426f-9247-bb680e5fe0cg",   // not a hexadecimal digit
      "67e5504410b1426f9247bb680e5fe0cx",       // simple form with a bad digit
      "{67e55044-10b1-426f-9247-bb680e5fe0c8",  // unbalanced brace
      "67e55044-10b1-426f-9247-bb680e5fe0c8}",  // unbalanced brace
      "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "urn:uuid:67e5504410b1426f9247bb680e5fe0c8",
      " 67e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Uuid::parse(text), std::nullopt);
  }
}

}  // namespace
}  // namespace libtessavar::common
