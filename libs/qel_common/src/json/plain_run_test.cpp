#include "libs/qel_common/src/json/plain_run.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common::json::detail {
namespace {

size_t reference_run(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && text[n] != '"' && text[n] != '\\' &&
         static_cast<uint8_t>(text[n]) >= 0x20) {
    ++n;
  }
  return n;
}

// Block scans go wrong at block edges, in the last partial block and on bytes close to the ones
// that stop them: every length through the short forms, the first block, a stretch of four
// blocks and a partial block after it, with one byte of each kind at every position, checked
// against the plain byte loop.
TEST(PlainRun, EveryLengthAndPosition_MatchesTheByteLoop) {
  const char stops[] = {'"', '\\', '\x00', '\x01', '\x1f'};
  const char plain[] = {' ', '!', '#', '[', ']', '\x7f', '\x80', '\xa0', '\xdc', '\xff'};
  for (size_t length = 0; length <= 100; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (char c : std::string(stops, sizeof stops) + std::string(plain, sizeof plain)) {
        std::string text(length, 'a');
        if (at < length) text[at] = c;
        // Bytes after the text that would stop the run must not be looked at.
        std::string buffer = text + "\"\"\"\"\"\"\"\"";
        const char* begin = buffer.data();
        const char* end = begin + length;
        SCOPED_TRACE(testing::Message()
                     << "length " << length << ", byte " << int(uint8_t(c)) << " at " << at);
        size_t expected = reference_run(text);
        EXPECT_EQ(plain_run(begin, end), expected);
        std::string copy(length + 8, '?');
        EXPECT_EQ(copy_plain_run(begin, end, copy.data()), expected);
        EXPECT_EQ(copy.substr(0, expected), text.substr(0, expected));
      }
    }
  }
}

}  // namespace
}  // namespace qel_common::json::detail
