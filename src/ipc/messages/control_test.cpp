/*
 * Checks `DataControl` inside a whole `Data` message, so that both envelopes and the struct
 * content are exercised together. Tables of text and expected value go to the shared checkers.
 */
#include "src/ipc/messages/control.h"

#include <gtest/gtest.h>

#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::ipc {
namespace {

using testing::ReadCase;
using testing::WrittenCase;

// Wraps twice, as the JSON nests: the `Resolution` becomes a `DataControl`, which `data::Control`
// holds as its `value`.
Data resolution(int32_t minx, int32_t maxx, int32_t miny, int32_t maxy) {
  return data::Control{control::Resolution{minx, maxx, miny, maxy}};
}

TEST(ControlMessage, Resolution_WritesExactBytesAndReadsBack) {
  // The second case carries both int32 limits; the minimum is spelt as a subtraction because
  // 2147483648 does not fit an int.
  const WrittenCase cases[] = {
      {resolution(0, 1919, 0, 1079),
       R"({"t":"Control","c":{"t":"Resolution","c":{"minx":0,"maxx":1919,"miny":0,"maxy":1079}}})"},
      // No rule ties the bounds together.
      {resolution(5, -5, 2147483647, -2147483647 - 1),
       R"({"t":"Control","c":{"t":"Resolution","c":{"minx":5,"maxx":-5,"miny":2147483647,"maxy":-2147483648}}})"},
  };
  testing::expect_written_and_read_back(cases);
}

TEST(ControlMessage, Reading) {
  // The third case puts "c" before "t", so the content is captured and read later. In the overflow
  // case, 2147483648 is one past the int32 maximum.
  const ReadCase cases[] = {
      {R"({"t":"Control","c":{"t":"Resolution","c":{"maxy":4,"miny":3,"maxx":2,"minx":1}}})",
       resolution(1, 2, 3, 4)},
      {R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"maxx":2,"z":[{}],"miny":3,"maxy":4}}})",
       resolution(1, 2, 3, 4)},
      {R"({"t":"Control","c":{"c":{"minx":1,"maxx":2,"miny":3,"maxy":4},"t":"Resolution"}})",
       resolution(1, 2, 3, 4)},
      {R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"maxx":2,"miny":3}}})", std::nullopt},
      {R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"minx":1,"maxx":2,"miny":3,"maxy":4}}})",
       std::nullopt},
      {R"({"t":"Control","c":{"t":"Resolution","c":[0,1919,0,1079]}})", std::nullopt},
      {R"({"t":"Control","c":{"t":"Resolution"}})", std::nullopt},
      {R"({"t":"Control","c":{"t":"Resolution","c":null}})", std::nullopt},
      {R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"maxx":2,"miny":3,"maxy":2147483648}}})",
       std::nullopt},
      {R"({"t":"Control","c":{"t":"resolution","c":{"minx":1,"maxx":2,"miny":3,"maxy":4}}})",
       std::nullopt},
  };
  testing::expect_read(cases);
}

}  // namespace
}  // namespace libtessavar::ipc
