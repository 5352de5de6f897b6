/*
 * Tests whiteboard events inside the whole message that carries them, going through the same JSON
 * entry points as other messages. Written text is compared byte for byte and read back, and a
 * separate table covers input that the writer would not produce itself. An expected value of
 * nullopt there means that the read must fail.
 */
#include "src/whiteboard/custom_event.h"

#include <gtest/gtest.h>

#include <limits>

#include "src/ipc/messages/data_json.h"
#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::whiteboard {
namespace {

using ipc::testing::ReadCase;
using ipc::testing::WrittenCase;

ipc::Data board(std::string text, CustomEvent event) {
  return ipc::data::Whiteboard{{std::move(text), std::move(event)}};
}
// The carried text is fixed to "w", which is why the expected JSON has "w" as the first element of
// the pair.
ipc::Data cursor(float x, float y, uint32_t argb, int32_t btns, std::string text) {
  return board("w", custom_event::Cursor{{x, y, argb, btns, std::move(text)}});
}

// The values sit at the edges of their types. 4278190335 is above the largest int32, so argb must
// be written unsigned; -2147483647 - 1 is the smallest int32, spelled this way because 2147483648
// does not fit an int. The whole number 40 is written as 40.0, and negative zero keeps its sign.
TEST(WhiteboardMessage, EveryKind_WritesExactBytesAndReadsBack) {
  const WrittenCase cases[] = {
      {board("T", custom_event::Cursor{{12.5f, 40, 4278190335u, 1, "X"}}),
       R"({"t":"Whiteboard","c":["T",{"t":"Cursor","c":{"t":"Cursor","x":12.5,"y":40.0,"argb":4278190335,"btns":1,"text":"X"}}]})"},
      {cursor(-0.0f, 0, 0, -2147483647 - 1, ""),
       R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":-0.0,"y":0.0,"argb":0,"btns":-2147483648,"text":""}}]})"},
      {cursor(1.5e-7f, 3.4028235e38f, 1, 0, ""),
       R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":1.5e-7,"y":3.4028235e38,"argb":1,"btns":0,"text":""}}]})"},
      {board("", custom_event::Clear{}), R"({"t":"Whiteboard","c":["",{"t":"Clear"}]})"},
      {board("", custom_event::Exit{}), R"({"t":"Whiteboard","c":["",{"t":"Exit"}]})"},
  };
  ipc::testing::expect_written_and_read_back(cases);
}

// Works on text instead of the round-trip helper, because these events do not survive one: the
// written null is refused when read.
TEST(WhiteboardMessage, CoordinateThatIsNotFinite_IsWrittenAsNullAndCannotBeRead) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string x_nan = ipc::to_json(cursor(nan, 1, 0, 0, ""));
  EXPECT_EQ(
      x_nan,
      R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":null,"y":1.0,"argb":0,"btns":0,"text":""}}]})");
  EXPECT_FALSE(ipc::read_data(x_nan));
  const std::string y_inf = ipc::to_json(cursor(0, -inf, 0, 0, ""));
  // Only the fragment is checked; the sign of the infinity is gone once it becomes null.
  EXPECT_NE(y_inf.find(R"("y":null)"), std::string::npos);
  EXPECT_FALSE(ipc::read_data(y_inf));
}

// Most rows change one thing in a valid message. 1e40 is beyond the largest float, about 3.4e38,
// and reads as infinity, while 1e-50 is too small for any float and reads as 0. The integers are
// strict instead: 4294967296 is one past the largest argb and 2147483648 one past the largest
// btns, and both make the read fail. A missing or repeated field fails too, whereas field order
// does not matter.
TEST(WhiteboardMessage, Reading) {
  const float inf = std::numeric_limits<float>::infinity();
  const ReadCase cases[] = {
      // The record's own "t" is skipped whatever it holds, or may be left out.
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"x":1,"y":2,"argb":3,"btns":4,"text":"a"}}]})",
       cursor(1, 2, 3, 4, "a")},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"text":"a","btns":4,"argb":3,"y":2,"x":1,"t":5}}]})",
       cursor(1, 2, 3, 4, "a")},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Clear","x":1,"y":2,"argb":3,"btns":4,"text":"a"}}]})",
       cursor(1, 2, 3, 4, "a")},
      // The array form holds exactly the five values, without a tag.
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[1,2,3,4,"a"]}]})", cursor(1, 2, 3, 4, "a")},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[1,2,3,4]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[1,2,3,4,"a",5]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":["Cursor",1,2,3,4,"a"]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"x":1,"y":2,"argb":3,"text":"a"}}]})",
       std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"x":1,"x":1,"y":2,"argb":3,"btns":4,"text":"a"}}]})",
       std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor"}]})", std::nullopt},
      // x and y take any number as the nearest float, and nothing else.
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[1e40,-1e40,0,0,""]}]})",
       cursor(inf, -inf, 0, 0, "")},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[1e-50,0.1,0,0,""]}]})",
       cursor(0, 0.1f, 0, 0, "")},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[null,0,0,0,""]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":["1",0,0,0,""]}]})", std::nullopt},
      // argb is a u32, btns an i32.
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[0,0,4294967295,0,""]}]})",
       cursor(0, 0, 4294967295u, 0, "")},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[0,0,4294967296,0,""]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[0,0,-1,0,""]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[0,0,0,2147483648,""]}]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":[0,0,0,0,1]}]})", std::nullopt},
      // Clear and Exit take no content.
      {R"({"t":"Whiteboard","c":["w",{"t":"Clear","c":null}]})", board("w", custom_event::Clear{})},
      {R"({"t":"Whiteboard","c":["w",["Exit",null]]})", board("w", custom_event::Exit{})},
      {R"({"t":"Whiteboard","c":["w",{"t":"Clear","c":{}}]})", std::nullopt},
      // The pair: exactly a text and then the event.
      {R"({"t":"Whiteboard","c":["w"]})", std::nullopt},
      {R"({"t":"Whiteboard","c":[{"t":"Clear"},"w"]})", std::nullopt},
      {R"({"t":"Whiteboard","c":["w",{"t":"Clear"},null]})", std::nullopt},
      {R"({"c":["w",{"c":[1,2,3,4,"a"],"t":"Cursor"}],"t":"Whiteboard"})", cursor(1, 2, 3, 4, "a")},
  };
  ipc::testing::expect_read(cases);
}

TEST(WhiteboardMessage, IntegerCoordinate_ReadsAsFloatAndWritesWithAFraction) {
  auto message = ipc::read_data(
      R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"x":1,"y":300,"argb":0,"btns":0,"text":""}}]})");
  // Stops the test here on a failed read, before the message is dereferenced below.
  ASSERT_TRUE(message);
  EXPECT_EQ(
      ipc::to_json(*message),
      R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":1.0,"y":300.0,"argb":0,"btns":0,"text":""}}]})");
}

}  // namespace
}  // namespace libtessavar::whiteboard
