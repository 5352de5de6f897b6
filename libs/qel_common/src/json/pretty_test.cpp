/*
 * Compares whole layouts, from a bare scalar through empty and nested containers to strings full
 * of structure characters.
 */
#include "libs/qel_common/src/json/pretty.h"

#include <gtest/gtest.h>

namespace qel_common::json {
namespace {

TEST(JsonPretty, Layout_OneMemberOrElementPerLine) {
  struct Case {
    std::string compact;
    std::string pretty;
  } cases[] = {
      {"0", "0"},
      {"{}", "{}"},
      {"[]", "[]"},
      {R"({"a":1})", "{\n  \"a\": 1\n}"},
      {R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {R"([[1,2],{"k":null}])", "[\n  [\n    1,\n    2\n  ],\n  {\n    \"k\": null\n  }\n]"},
      // Structure characters and escaped quotes inside strings are text.
      {R"({"a,b:":"[{\"}],\\"})", "{\n  \"a,b:\": \"[{\\\"}],\\\\\"\n}"},
  };
  // The last case ends a string in an escaped backslash: the quote after it must still close the
  // string.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compact);
    EXPECT_EQ(pretty(c.compact), c.pretty);
  }
}

}  // namespace
}  // namespace qel_common::json
