/*
 * Checks unit choice, fraction padding and trimming against exact texts.
 */
#include "src/common/elapsed_text.h"

#include <gtest/gtest.h>

namespace libtessavar::common {
namespace {

TEST(ElapsedText, Spans_UseTheirLargestUnitWithoutTrailingZeros) {
  using std::chrono::nanoseconds;
  // 999'999'999 stays in milliseconds because nothing is rounded up. 1'000'010 leaves 10, padded
  // to "000010" and trimmed to "00001".
  const struct {
    int64_t nanoseconds;
    const char* text;
  } CASES[] = {
      {1'250'000'000, "1.25s"},
      {850'000'000, "850ms"},
      {1'000'000'000, "1s"},
      {61'000'000'001, "61.000000001s"},
      {999'999'999, "999.999999ms"},
      {1'500, "1.5\u00b5s"},
      {1'000, "1\u00b5s"},
      {999, "999ns"},
      {0, "0ns"},
      {1'000'010, "1.00001ms"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.nanoseconds);
    EXPECT_EQ(elapsed_text(nanoseconds(c.nanoseconds)), c.text);
  }
}

}  // namespace
}  // namespace libtessavar::common
