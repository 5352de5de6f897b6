/*
 * Checks how JSON text maps to C++ containers, tuples and structs, and which shapes are refused.
 * Most cases go through read_json and write_json; the leading-elements test drives a Reader
 * itself, because it looks at variables that already hold values. Pair, with its read_value and
 * write_value, serves as the struct made of named fields.
 */
#include "libs/qel_common/src/json/values.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/json/testing/json_text.h"

namespace qel_common::json {
namespace {

using testing::read_json;
using testing::write_json;

TEST(JsonValues, Containers_ReadAndWriteBack) {
  using Mixed = std::tuple<std::string, std::optional<bool>, std::vector<int32_t>>;
  auto mixed = read_json<Mixed>(R"(["a",null,[1,-2]])");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(*mixed, Mixed("a", std::nullopt, {1, -2}));
  EXPECT_EQ(write_json(*mixed), R"(["a",null,[1,-2]])");

  auto map = read_json<std::map<std::string, std::string>>(R"({"k":"1","j":"2","k":"3"})");
  ASSERT_TRUE(map);
  // A repeated key is accepted and its last value wins, so "k" ends as "3"; std::map then writes
  // the keys sorted, not in input order.
  EXPECT_EQ(*map, (std::map<std::string, std::string>{{"j", "2"}, {"k", "3"}}));
  EXPECT_EQ(write_json(*map), R"({"j":"2","k":"3"})");
  EXPECT_EQ(write_json(std::map<std::string, bool>{}), "{}");
}

TEST(JsonValues, TuplesAndMaps_RefuseOtherShapes) {
  using Triple = std::tuple<std::string, std::string, std::optional<bool>>;
  // An optional element must still be present: two elements are refused here, while an explicit
  // null in third place is accepted below.
  for (const char* refused : {R"(["a","b"])", R"(["a","b",null,1])", "[]", R"({"a":"b"})"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(read_json<Triple>(refused));
  }
  EXPECT_TRUE(read_json<Triple>(R"(["a","b",null])"));
  EXPECT_FALSE((read_json<std::map<std::string, std::string>>(R"({"k":1})")));
  EXPECT_FALSE((read_json<std::map<std::string, std::string>>(R"([])")));
}

TEST(JsonValues, LeadingElements_MayEndEarlyButNotRunOver) {
  struct Case {
    const char* text;
    std::optional<std::tuple<std::string, int32_t>> read;  // nothing: refused
  } cases[] = {
      {"[]", std::tuple<std::string, int32_t>("kept", 7)},
      {R"(["a"])", std::tuple<std::string, int32_t>("a", 7)},
      {R"(["a",1])", std::tuple<std::string, int32_t>("a", 1)},
      {R"(["a",1,2])", std::nullopt},
      {R"(["a","b"])", std::nullopt},
      {R"({"a":1})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting values that no input contains, so an element the text leaves out shows up
    // unchanged: ["a"] gives "a" and still 7.
    std::string text = "kept";
    int32_t number = 7;
    Reader r(c.text);
    auto read = read_leading_elements(r, text, number);
    ASSERT_EQ(read.has_value(), c.read.has_value());
    // After a refusal the variables are not compared, so the test does not fix what they hold
    // then.
    if (c.read) {
      EXPECT_EQ(std::tie(text, number), *c.read);
    }
  }
}

struct Pair {
  std::string name;
  bool enabled = false;
};

Result<void> read_value(Reader& r, Pair& out) {
  return read_fields(r, field("name", out.name), field("enabled", out.enabled));
}

// The order of the fields here is the order of the members in the text.
void write_value(Writer& w, const Pair& value) {
  write_fields(w, field("name", value.name), field("enabled", value.enabled));
}

TEST(JsonValues, Fields_EachExactlyOnceInAnyOrder) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {R"({"name":"a","enabled":true})", true},
      {R"({"enabled":true,"x":[1,{}],"name":"a"})", true},
      // Unknown members after the last field, where the search for the next one starts.
      {R"({"name":"a","enabled":true,"x":1,"y":2})", true},
      {R"({"name":"a","enabled":true,"x":1,"enabled":false})", false},
      {R"({"name":"a"})", false},
      {R"({"name":"a","enabled":true,"name":"b"})", false},
      {R"(["a",true])", false},
      {R"({"name":1,"enabled":true})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_json<Pair>(c.text).has_value(), c.accepted);
  }
  EXPECT_EQ(write_json(Pair{"a\"", true}), R"({"name":"a\"","enabled":true})");
}

}  // namespace
}  // namespace qel_common::json
