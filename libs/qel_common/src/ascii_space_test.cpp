#include "libs/qel_common/src/ascii_space.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common {
namespace {

TEST(AsciiSpace, TrimAndSearch) {
  struct Case {
    std::string text;
    std::string trimmed;
    bool has_space;
  };
  const Case cases[] = {
      {"", "", false},
      {" \t\n\v\f\r", "", true},
      {"\r\n abc \t", "abc", true},
      {"a b", "a b", true},
      {"abc", "abc", false},
      // Only ASCII white space: a NUL or a no-break space (U+00A0) is content.
      {std::string("\0a", 2), std::string("\0a", 2), false},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(trim_ascii_space(c.text), c.trimmed);
    EXPECT_EQ(has_ascii_space(c.text), c.has_space);
  }
}

}  // namespace
}  // namespace qel_common
