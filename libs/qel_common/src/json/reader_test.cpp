/*
 * Drives the reader through its public calls with literal texts and checks what is accepted, what
 * value comes back and, for bad UTF-8, which error wins. Grammar and whole-text rules go through
 * `read_document`, which also checks the end of the text and its encoding; single calls are tried
 * on a bare `Reader`, where text after the value goes unnoticed. Most tests walk a table of texts
 * with their expected outcome, and `SCOPED_TRACE` puts the text or level count at hand into a
 * failure message.
 */
#include "libs/qel_common/src/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qel_common::json {
namespace {

// Judges grammar and encoding alone: `skip_value` decodes no string and applies no nesting limit,
// while `read_document` adds the checks for trailing text and UTF-8.
Result<void> well_formed(std::string_view text) {
  return read_document(text, [](Reader& r) { return r.skip_value(); });
}

TEST(JsonReader, WholeDocument_OneStrictValue) {
  struct Case {
    // A `std::string` so that a text can hold a NUL: the case built with length 3 is "{}" plus a
    // NUL byte. As a C string it would end at the NUL and read as a plain "{}", which is accepted.
    std::string text;
    bool accepted;
  } cases[] = {
      {R"({"t":"Test"})", true},
      {" \t\r\n{ \"a\" : [ 1 , -0.5e+3 , true , false , null , \"x\" ] } \n", true},
      {"[]", true},
      {"{}", true},
      {"\"text\"", true},
      {"0", true},
      {"-0", true},
      {"1E5", true},
      {"", false},
      {"   ", false},
      {"\xEF\xBB\xBF{}", false},  // byte-order mark
      {R"({"t":"Test"}{"t":"Test"})", false},
      {"{}x", false},
      {std::string("{}\0", 3), false},
      {"{} /* c */", false},
      {"[1,]", false},
      {R"({"a":1,})", false},
      {"{,}", false},
      {"[,1]", false},
      {"[1 2]", false},
      {R"({"a" 1})", false},
      {"{'a':1}", false},
      {"[NaN]", false},
      {"[Infinity]", false},
      {"[01]", false},
      {"[-01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[1e]", false},
      {"[+1]", false},
      {"[-]", false},
      {"[tru]", false},
      {"[nul]", false},
      {"[True]", false},
      {"\"a\tb\"", false},  // raw control character
      {"\"a\\qb\"", false},
      {"\"\\u12g4\"", false},
      {"\"\\u123\"", false},
      {"\"abc", false},
      {"[1", false},
      {R"({"a":{"b":1})", false},
      {"[}", false},
      {"{]", false},
      {"\xC3\x28", false},                // invalid UTF-8 (outside any string)
      {"[\"\xED\xA0\x80\"]", false},      // UTF-8-encoded surrogate
      {"[\"\xC0\xAF\"]", false},          // overlong
      {"[\"\xF4\x90\x80\x80\"]", false},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(well_formed(c.text).has_value(), c.accepted);
  }
}

TEST(JsonReader, SkippedValue_AnyDepthWithoutRecursion) {
  constexpr int LEVELS = 1'000'000;
  // Far beyond `MAX_DEPTH` (127), so success shows that skipping applies no limit. The million
  // levels are also there to exhaust the stack of a reader that used one call frame per level.
  std::string deep = std::string(LEVELS, '[') + std::string(LEVELS, ']');
  EXPECT_TRUE(well_formed(deep).has_value());
  std::string objects;
  // Two rounds would give {"a":{"a":1}}; a thousand make the same shape with objects, again past
  // the limit for values that are read.
  for (int i = 0; i < 1000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(1000, '}');
  EXPECT_TRUE(well_formed(objects).has_value());
  // A mismatched close deep inside is still found.
  EXPECT_FALSE(well_formed(std::string(1000, '[') + "}" + std::string(999, ']')).has_value());
}

// Enters the first element of each array and counts the arrays entered, until one is empty or the
// next value is no array. "[[]]" gives 2. The outer arrays are still open on return, so the caller
// can't go on to `finish`.
Result<int> read_nested_arrays(Reader& r) {
  int levels = 0;
  while (true) {
    auto type = r.peek();
    if (!type) return type.error();
    if (*type != Type::Array) break;
    if (auto ok = r.begin_array(); !ok) return ok.error();
    ++levels;
    // Has to come before the next `peek`: in an empty array the next character is ']', which
    // starts no value, and `peek` would give an error instead of the end of the array.
    auto more = r.next_element();
    if (!more) return more.error();
    if (!*more) break;
  }
  return levels;
}

TEST(JsonReader, ReadNesting_Level128IsAnError) {
  for (int levels : {127, 128}) {
    SCOPED_TRACE(levels);
    std::string text = std::string(levels, '[') + std::string(levels, ']');
    Reader r(text);
    // With 128 levels the last `begin_array` is the one to fail. A bare reader is needed here,
    // because the closing brackets left unread would make `read_document` refuse both texts.
    EXPECT_EQ(read_nested_arrays(r).has_value(), levels == 127);
  }
}

TEST(JsonReader, CapturedValue_CountsEveryLevelAndReadsBackAtItsDepth) {
  // The capture starts inside one open object, so 126 more levels reach level 127.
  for (int levels : {126, 127}) {
    SCOPED_TRACE(levels);
    // For two levels this would be {"c":[[]]}: the object is level 1 and the arrays are levels 2
    // and 3.
    std::string text = "{\"c\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
    Reader r(text);
    ASSERT_TRUE(r.begin_object());
    std::string_view name;
    ASSERT_TRUE(r.next_member(name).value());
    auto captured = r.capture_value();
    ASSERT_EQ(captured.has_value(), levels == 126);
    // The refused capture ends the round, since a reader is in no defined position after a failed
    // call.
    if (!captured) continue;
    EXPECT_EQ(captured->depth, 1);
    // Starts at depth 1, so its 126 arrays end exactly at level 127 and the read back just fits
    // the limit.
    Reader later(*captured);
    auto read = read_nested_arrays(later);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, 126);
  }
}

TEST(JsonReader, Integers_TypedFromTheLexeme) {
  struct Case {
    const char* text;
    // Whether each type takes the text. "2147483648" is one above the largest int32_t, so only
    // `i32` is false; "-5" fits the two signed types only.
    bool i32, u32, i64, u64;
  } cases[] = {
      {"0", true, true, true, true},
      {"-0", true, true, true, true},
      {"-5", true, false, true, false},
      {"2147483647", true, true, true, true},
      {"2147483648", false, true, true, true},
      {"-2147483648", true, false, true, false},
      {"-2147483649", false, false, true, false},
      {"4294967295", false, true, true, true},
      {"4294967296", false, false, true, true},
      {"9223372036854775807", false, false, true, true},
      {"-9223372036854775808", false, false, true, false},
      {"-9223372036854775809", false, false, false, false},
      {"18446744073709551615", false, false, false, true},
      {"18446744073709551616", false, false, false, false},
      {"1.0", false, false, false, false},
      {"1e0", false, false, false, false},
      {"\"1\"", false, false, false, false},
      {"true", false, false, false, false},
      {"null", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new reader for each type, because a read moves past the number or fails, and neither
    // leaves the text to be read again.
    EXPECT_EQ(Reader(c.text).read_integer<int32_t>().has_value(), c.i32);
    EXPECT_EQ(Reader(c.text).read_integer<uint32_t>().has_value(), c.u32);
    EXPECT_EQ(Reader(c.text).read_integer<int64_t>().has_value(), c.i64);
    EXPECT_EQ(Reader(c.text).read_integer<uint64_t>().has_value(), c.u64);
  }
  // The table only shows that a value came back; these check the value at the edges. The magnitude
  // here is one more than the largest int64_t, which `read_integer` allows for negative numbers
  // only.
  EXPECT_EQ(Reader("-9223372036854775808").read_integer<int64_t>().value(),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Reader("18446744073709551615").read_integer<uint64_t>().value(),
            std::numeric_limits<uint64_t>::max());
  // In a narrow type the limit is 127 + 1 = 128. The magnitude 128 is negated in uint8_t, where 0
  // - 128 wraps to 128, and the cast to int8_t makes that -128.
  EXPECT_EQ(Reader("-128").read_integer<int8_t>().value(), -128);
}

TEST(JsonReader, F32_NearestFloatOfAnyNumber) {
  EXPECT_EQ(Reader("1").read_f32().value(), 1.0f);
  EXPECT_EQ(Reader("12.5").read_f32().value(), 12.5f);
  EXPECT_EQ(Reader("-1.5e-7").read_f32().value(), -1.5e-7f);
  // Too large for a float but still finite as a double.
  EXPECT_EQ(Reader("1e40").read_f32().value(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Reader("-1e40").read_f32().value(), -std::numeric_limits<float>::infinity());
  // Below half of the smallest subnormal float, so zero is the nearest.
  EXPECT_EQ(Reader("1e-50").read_f32().value(), 0.0f);
  // Out of range even for a double, and still an infinity rather than an error.
  EXPECT_EQ(Reader("1e400").read_f32().value(), std::numeric_limits<float>::infinity());
  EXPECT_FALSE(Reader("\"1\"").read_f32());
  EXPECT_FALSE(Reader("null").read_f32());
}

TEST(JsonReader, Strings_DecodedWithSurrogatesPaired) {
  struct Case {
    const char* text;
    const char* decoded;  // nullptr: refused
  } cases[] = {
      {R"("a\"\\\/\b\f\n\r\tz")", "a\"\\/\b\f\n\r\tz"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", ""},
      {R"("\ud800")", nullptr},
      {R"("\udc00")", nullptr},
      {R"("\ud83dx")", nullptr},
      {R"("\ud83d\n")", nullptr},
      {R"("\ud83d\ud83d")", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Takes an owned string: the reader is gone at the end of this statement, and a view of
    // decoded text would point into it.
    auto text = Reader(c.text).read_string();
    ASSERT_EQ(text.has_value(), c.decoded != nullptr);
    // The decoded NUL can't be told from an empty C string, so that case is left out here and
    // compared by its length and byte below.
    if (c.decoded && *c.decoded) {
      EXPECT_EQ(*text, c.decoded);
    }
  }
  EXPECT_EQ(Reader(R"("\u0000")").read_string().value(), std::string(1, '\0'));
  // Skipped strings are only checked for the form of their escapes.
  EXPECT_TRUE(well_formed(R"(["\ud800"])"));
}

TEST(JsonReader, MemberNames_UnescapedBeforeMatching) {
  Reader r(R"({"\u0074":1,"x\"y":2})");
  ASSERT_TRUE(r.begin_object());
  std::string_view name;
  ASSERT_TRUE(r.next_member(name).value());
  // Compared before the value is skipped, as the view is valid only until the next call on the
  // reader.
  EXPECT_EQ(name, "t");
  ASSERT_TRUE(r.skip_value());
  ASSERT_TRUE(r.next_member(name).value());
  EXPECT_EQ(name, "x\"y");
  ASSERT_TRUE(r.skip_value());
  // The end of the object is a successful false. `value()` throws on an error, so a failed call
  // can't pass for the end.
  EXPECT_FALSE(r.next_member(name).value());
  EXPECT_TRUE(r.finish());
}

// A text that is not UTF-8 is refused as such wherever the bad byte sits (a skipped member,
// after the value) and whatever else fails, and one that is reads with its non-ASCII strings.
TEST(JsonReader, Utf8_RefusedWhereverTheBadByteAndReadOtherwise) {
  // An object of texts, read member by member; "skip" members are stepped over.
  auto read_texts = [](std::string_view text) {
    return read_document(text, [](Reader& r) -> Result<std::string> {
      if (auto ok = r.begin_object(); !ok) return ok.error();
      std::string texts;
      std::string_view name;
      while (true) {
        auto more = r.next_member(name);
        if (!more) return more.error();
        if (!*more) return {boost::system::in_place_value, texts};
        if (name == "skip") {
          // Skipping doesn't look at the encoding, so a bad byte in here is left for the check of
          // the whole text in `read_document`.
          if (auto skipped = r.skip_value(); !skipped) return skipped.error();
          continue;
        }
        auto value = r.read_string_view();
        if (!value) return value.error();
        texts += std::string(name) + "=" + std::string(*value) + ";";
      }
    });
  };
  struct Case {
    std::string text;
    std::string read;  // the texts read, or the error
  } cases[] = {
      {R"({"a":"x","b":"y"})", "a=x;b=y;"},
      {"{\"a\":\"caf\xC3\xA9\",\"\xE2\x82\xAC\":\"y\"}", "a=caf\xC3\xA9;\xE2\x82\xAC=y;"},
      {"{\"a\":\"\\n\xC3\xA9\"}", "a=\n\xC3\xA9;"},
      {"{\"a\":\"x\xFF\"}", "not UTF-8"},
      {"{\"a\":\"\xC3\"}", "not UTF-8"},
      {"{\"\xFF\":\"x\"}", "not UTF-8"},
      {"{\"skip\":[\"\xFF\"],\"a\":\"x\"}", "not UTF-8"},
      {"{\"a\":\"\\n\xFF\"}", "not UTF-8"},
      {"{\"a\":\"x\"}\xFF", "not UTF-8"},
      {"{\"a\":\xFF}", "not UTF-8"},
      {"{\"a\":1,\"b\":\"\xFF\"}", "not UTF-8"},  // a read error before the bad byte
      {"{\"a\":1}", "string expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = read_texts(c.text);
    // Compares the error text too, to show which error wins. With "a":1 before a bad byte, the
    // read stops with "string expected" and `read_document` replaces that by "not UTF-8"; without
    // the bad byte the first error stays.
    EXPECT_EQ(read ? *read : read.error().message(), c.read);
  }
}

// Members in compact form or with white space and escapes give the same texts, and anything but
// an object of strings is refused.
TEST(JsonReader, TextMembers_AnyFormReadAlikeAndStrictly) {
  using Members = std::vector<std::pair<std::string, std::string>>;
  // `Members` is a list rather than a map, so the order of the visits is compared as well.
  struct Case {
    std::string text;
    std::optional<Members> members;  // nullopt: refused
  } cases[] = {
      {"{}", Members{}},
      {" { } ", Members{}},
      {R"({"a":"1","b":""})", Members{{"a", "1"}, {"b", ""}}},
      {R"({"":"x"})", Members{{"", "x"}}},
      {" { \"a\" : \"1\" ,\"b\":\"2\"} ", Members{{"a", "1"}, {"b", "2"}}},
      {R"({"a":"1", "b":"2","c":"3"})", Members{{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {R"({"a": "1","b":"x\u0041"})", Members{{"a", "1"}, {"b", "xA"}}},
      // Both texts of a member decoded from escapes.
      {R"({"k\u0031":"v\u0031","k\"":"\\"})", Members{{"k1", "v1"}, {"k\"", "\\"}}},
      {R"({"a":"1","b":"2)"
       "\n"
       R"("})",
       std::nullopt},
      {R"({"a":1})", std::nullopt},
      {R"({"a":null})", std::nullopt},
      {R"({"a":["x"]})", std::nullopt},
      {R"({"a":"1",})", std::nullopt},
      {R"({"a":"1""b":"2"})", std::nullopt},
      {R"({"a":"1";"b":"2"})", std::nullopt},
      {R"({"a":"1",,"b":"2"})", std::nullopt},
      {R"({,"a":"1"})", std::nullopt},
      {R"({"a""1"})", std::nullopt},
      {R"({"a","1"})", std::nullopt},
      {R"({"a":"1")", std::nullopt},
      {R"({"a":"1)", std::nullopt},
      {R"({"a":)", std::nullopt},
      {R"({"a")", std::nullopt},
      {R"(["a"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Members members;
    auto read = read_document(c.text, [&](Reader& r) {
      // Copies both views into strings, as they are valid during the visit only.
      return r.read_text_members(
          [&](std::string_view name, std::string_view text) { members.emplace_back(name, text); });
    });
    ASSERT_EQ(read.has_value(), c.members.has_value());
    // Members visited before an error stay in the list: {"a":"1",} yields "a" and then fails at
    // the brace. The list is therefore compared only for accepted texts.
    if (c.members) {
      EXPECT_EQ(members, *c.members);
    }
  }
}

TEST(JsonReader, Bytes_ArrayOfIntegersUpTo255) {
  EXPECT_EQ(Reader("[0,1,255]").read_bytes().value(), (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(Reader("[]").read_bytes().value(), std::vector<uint8_t>{});
  EXPECT_EQ(Reader(" [ 7 ,-0, 10 ] ").read_bytes().value(), (std::vector<uint8_t>{7, 0, 10}));
  // Past the first 256 elements, the ones read by the general integer read among them.
  std::string many = "[";
  std::vector<uint8_t> expected;
  // Writes 0 to 255 over and over, with two odd ones: white space around the comma before element
  // 255, and "-0" as element 256, which reads as 0. The last element is 599 % 256 = 87.
  for (int i = 0; i < 600; ++i) {
    if (i > 0) many += i == 255 ? " , " : ",";
    many += i == 256 ? "-0" : std::to_string(i % 256);
    expected.push_back(static_cast<uint8_t>(i == 256 ? 0 : i % 256));
  }
  // `many` is left without its closing bracket so that the next check can add one more element.
  EXPECT_EQ(Reader(many + "]").read_bytes().value(), expected);
  // The range still holds after 600 good elements.
  EXPECT_FALSE(Reader(many + ",256]").read_bytes());
  for (const char* refused : {"[256]", "[1000]", "[-1]", "[1.0]", "[1e0]", "[01]", "[1,]", "[1 2]",
                              "[,1]", "[1", "\"AB\"", "[\"1\"]", "[null]"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(Reader(refused).read_bytes());
  }
}

}  // namespace
}  // namespace qel_common::json
