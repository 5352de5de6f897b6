#include "libs/qel_common/src/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace qel_common::json {
namespace {

TEST(JsonWriter, StringEscapes_FollowTheTable) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1b\x1f\0", 4), R"("\u0001\u001b\u001f\u0000")"},
      {"/\x7f\xc3\xa9", "\"/\x7f\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::string out;
    Writer(out).string(c.text);
    EXPECT_EQ(out, c.written);
  }
}

TEST(JsonWriter, F32_ShortestFormThatReadsBack) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, "1.0"},
      {300.0f, "300.0"},
      {12.5f, "12.5"},
      {0.001f, "0.001"},
      {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1e20f, "1e20"},
      {0.1f, "0.1"},
      {-2.5f, "-2.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {16777216.0f, "16777216.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(f32_text(c.value), c.text);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtof(c.text, nullptr), c.value);
    }
  }
}

TEST(JsonWriter, Integers_FullRangesInPlainDecimal) {
  std::string out;
  Writer w(out);
  w.begin_array();
  w.integer(std::numeric_limits<int64_t>::min());
  w.integer(std::numeric_limits<uint64_t>::max());
  w.integer(int32_t{-5});
  w.integer(uint16_t{65535});
  w.integer(0);
  w.end_array();
  w.finish();
  EXPECT_EQ(out, "[-9223372036854775808,18446744073709551615,-5,65535,0]");
}

TEST(JsonWriter, Structure_IsCompactWithCommasPlaced) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.key("t");
  w.string("X");
  w.key("c");
  w.begin_array();
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.bytes(std::vector<uint8_t>{});
  w.bytes(std::vector<uint8_t>{1, 2, 255});
  w.null();
  w.boolean(true);
  w.boolean(false);
  w.f32(1.0f);
  w.end_array();
  w.end_object();
  w.finish();
  EXPECT_EQ(out, R"({"t":"X","c":[{},[],[],[1,2,255],null,true,false,1.0]})");
  EXPECT_NO_THROW(nlohmann::ordered_json::parse(out));
}

// The writer grows its string ahead of the text: what was there stays, every token lands
// whatever the growth in between, and the string holds exactly the text once the writer is done.
TEST(JsonWriter, LongOutput_GrowsAndKeepsWhatWasThere) {
  std::string out = "prefix:";
  std::vector<std::string> texts;
  for (size_t length = 0; length < 300; length += 7) {
    std::string text(length, 'x');
    for (size_t i = 3; i < length; i += 11) text[i] = "\"\\\n\x01"[i % 4];
    texts.push_back(text);
  }
  std::vector<uint8_t> bytes(5000, 255);
  {
    Writer w(out);
    w.begin_array();
    for (const std::string& text : texts) w.string(text);
    w.bytes(bytes);
    w.integer(std::numeric_limits<int64_t>::min());
    w.finish();
    EXPECT_EQ(out.back(), '8');  // finished in the middle: the text so far, nothing after it
    w.end_array();
  }
  ASSERT_EQ(out.substr(0, 7), "prefix:");
  auto parsed = nlohmann::ordered_json::parse(out.substr(7));
  ASSERT_EQ(parsed.size(), texts.size() + 2);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(parsed[i], texts[i]);
  EXPECT_EQ(parsed[texts.size()].get<std::vector<uint8_t>>(), bytes);
  EXPECT_EQ(out.back(), ']');
}

// A byte buffer grows without clearing its room: the text must still land whole after what the
// buffer held, including bytes already taken off its front, and match a string's to the byte.
TEST(JsonWriter, ByteBufferTarget_GivesTheStringsTextAfterWhatItHeld) {
  auto write = [](Writer& w) {
    w.begin_array();
    for (size_t length = 0; length < 700; length += 13) w.string(std::string(length, 'y'));
    w.bytes(std::vector<uint8_t>(900, 7));
    w.end_array();
  };
  std::string text;
  {
    Writer w(text);
    write(w);
  }
  for (size_t capacity : {size_t{0}, size_t{16}, size_t{100'000}}) {
    SCOPED_TRACE(capacity);
    ByteBuffer out(capacity);
    const std::string held = "taken:held:";
    out.append({reinterpret_cast<const uint8_t*>(held.data()), held.size()});
    out.consume(6);
    {
      Writer w(out);
      write(w);
      w.finish();
      EXPECT_EQ(out.size(), 5 + text.size());  // finished: exactly the text, then writing goes on
      w.integer(1);
    }
    const auto bytes = out.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "held:" + text + ",1");
  }
}

}  // namespace
}  // namespace qel_common::json
