#include "libs/qel_common/src/json/values.h"

#include <gtest/gtest.h>

namespace qel_common::json {
namespace {

template <typename T>
Result<T> parse(std::string_view text) {
  return read_document(text, [](Reader& r) -> Result<T> {
    T value{};
    if (auto ok = read_value(r, value); !ok) return ok.error();
    return value;
  });
}

template <typename T>
std::string written(const T& value) {
  std::string out;
  Writer w(out);
  write_value(w, value);
  return out;
}

TEST(JsonValues, Containers_ReadAndWriteBack) {
  using Mixed = std::tuple<std::string, std::optional<bool>, std::vector<int32_t>>;
  auto mixed = parse<Mixed>(R"(["a",null,[1,-2]])");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(*mixed, Mixed("a", std::nullopt, {1, -2}));
  EXPECT_EQ(written(*mixed), R"(["a",null,[1,-2]])");

  auto map = parse<std::map<std::string, std::string>>(R"({"k":"1","j":"2","k":"3"})");
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (std::map<std::string, std::string>{{"j", "2"}, {"k", "3"}}));
  EXPECT_EQ(written(*map), R"({"j":"2","k":"3"})");
  EXPECT_EQ(written(std::map<std::string, bool>{}), "{}");
}

TEST(JsonValues, TuplesAndMaps_RefuseOtherShapes) {
  using Triple = std::tuple<std::string, std::string, std::optional<bool>>;
  for (const char* refused : {R"(["a","b"])", R"(["a","b",null,1])", "[]", R"({"a":"b"})"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(parse<Triple>(refused));
  }
  EXPECT_TRUE(parse<Triple>(R"(["a","b",null])"));
  EXPECT_FALSE((parse<std::map<std::string, std::string>>(R"({"k":1})")));
  EXPECT_FALSE((parse<std::map<std::string, std::string>>(R"([])")));
}

struct Pair {
  std::string name;
  bool enabled = false;
};

Result<Pair> read_pair(std::string_view text) {
  return read_document(text, [](Reader& r) -> Result<Pair> {
    Pair p;
    if (auto ok = read_fields(r, field("name", p.name), field("enabled", p.enabled)); !ok) {
      return ok.error();
    }
    return p;
  });
}

TEST(JsonValues, Fields_EachExactlyOnceInAnyOrder) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {R"({"name":"a","enabled":true})", true},
      {R"({"enabled":true,"x":[1,{}],"name":"a"})", true},
      {R"({"name":"a"})", false},
      {R"({"name":"a","enabled":true,"name":"b"})", false},
      {R"(["a",true])", false},
      {R"({"name":1,"enabled":true})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_pair(c.text).has_value(), c.accepted);
  }
  Pair p{"a\"", true};
  std::string out;
  Writer w(out);
  write_fields(w, field("name", p.name), field("enabled", p.enabled));
  EXPECT_EQ(out, R"({"name":"a\"","enabled":true})");
}

}  // namespace
}  // namespace qel_common::json
