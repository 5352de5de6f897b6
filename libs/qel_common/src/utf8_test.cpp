#include "libs/qel_common/src/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common::utf8 {
namespace {

TEST(Utf8, Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9t\xC3\xA9", true},  // é
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // lone continuation byte
      {"\xC3", false},              // cut short
      {"\xE2\x82", false},          // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
      {std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(is_valid(c.text), c.valid);
  }
}

// ASCII is skipped in blocks and words: a sequence anywhere in a long ASCII text, across every
// block edge, must still be looked at.
TEST(Utf8, Validation_SeesASequenceAtEveryPositionOfALongText) {
  for (size_t length = 1; length <= 140; ++length) {
    for (size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
      std::string text(length, 'a');
      text[at] = '\xFF';
      EXPECT_FALSE(is_valid(text));
      text.replace(at, 1, "\xE2\x82\xAC");
      EXPECT_TRUE(is_valid(text));
      text.resize(text.size() - 1);
      EXPECT_EQ(is_valid(text), at + 3 <= text.size());  // cut short when it ended the text
    }
  }
}

TEST(Utf8, LossyReadingAndCount_ReplaceEachMaximalInvalidSubpart) {
  const std::string FFFD = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string lossy;
    size_t chars;
  };
  const Case cases[] = {
      {"", "", 0},
      {"abc", "abc", 3},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3},
      {"\xC0\xAF", FFFD + FFFD, 2},                        // overlong lead: each byte alone
      {"\xE0\x80\x80", FFFD + FFFD + FFFD, 3},             // overlong three-byte form
      {"\xED\xA0\x80", FFFD + FFFD + FFFD, 3},             // surrogate U+D800
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD, 4},  // above U+10FFFF
      {"\xE2\x82", FFFD, 1},                               // cut short: one maximal subpart
      {"\xF0\x9F\x98"
       "a",
       FFFD + "a", 2},
      {"a\x80"
       "b",
       "a" + FFFD + "b", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(to_lossy(c.bytes), c.lossy);
    EXPECT_EQ(count_chars(c.bytes), c.chars);
  }
}

TEST(Utf8, SingleChar_RoundTripsEveryLengthAndRefusesAnythingElse) {
  for (char32_t scalar : {U'\0', U'A', U'\x7F', U'\x80', U'\xE9', U'\x7FF', U'\x800', U'\xFFFD',
                          U'\x10000', U'\x1F600', U'\x10FFFF'}) {
    SCOPED_TRACE(static_cast<uint32_t>(scalar));
    std::string text;
    append_char(text, scalar);
    EXPECT_TRUE(is_valid(text));
    EXPECT_EQ(single_char(text), scalar);
  }
  for (std::string_view text : {"", "ab", "\xC3\xA9\xC3\xA9", "\xC3", "\xED\xA0\x80", "\x80"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_EQ(single_char(text), std::nullopt);
  }
}

}  // namespace
}  // namespace qel_common::utf8
