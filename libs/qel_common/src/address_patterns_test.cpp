#include "libs/qel_common/src/address_patterns.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace qel_common {
namespace {

// The patterns as written, run by std::regex as an oracle on these short texts only.
const std::regex IPV6_PATTERN(
    R"(^((([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4})|(\[([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4}\]:\d+))$)");
const std::regex IPV4_PATTERN(
    R"(^(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(:\d+)?$)");

TEST(AddressPatterns, Texts_MatchAsThePatternsDo) {
  const std::string texts[] = {
      "2001:db8::1",
      "[2001:db8::1]:80",
      "[2001:db8::1]",
      "::1",
      "1::",
      "[::1]:80",
      "a:b",
      "beef:80",
      "abcde:1",
      "a:::b",
      "a::b::c",
      "[a:b]:",
      "[a:b]:8x",
      "[a:b]:80:1",
      "[a]:80",
      "a",
      "",
      ":",
      "1:2:3:4:5:6:7:8",
      "g:1",
      "A:F",
      "[a:b]]:1",
      "a:b]:1",
      "[a:b:1",
      "192.0.2.1",
      "192.0.2.1:21116",
      "255.255.255.255",
      "256.1.1.1",
      "249.1.1.1",
      "199.1.1.1",
      "001.01.1.0",
      "1.2.3",
      "1.2.3.4.5",
      "1.2.3.4:",
      "1.2.3.4:x",
      "1..3.4",
      ".1.2.3",
      "1.2.3.4 ",
      "1.2.3.0255",
      "300.2.3.4",
      "25.250.251.259",
      "1.2.3.4:1:2",
      "01.2.3.4:65536",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_ipv6_str(text), std::regex_match(text, IPV6_PATTERN));
    EXPECT_EQ(is_ipv4_str(text), std::regex_match(text, IPV4_PATTERN));
  }
}

TEST(IsIpv6Str, Examples) {
  EXPECT_TRUE(is_ipv6_str("2001:db8::1"));
  EXPECT_TRUE(is_ipv6_str("[2001:db8::1]:80"));
  EXPECT_FALSE(is_ipv6_str("[2001:db8::1]"));
  EXPECT_FALSE(is_ipv6_str("::1"));
  EXPECT_FALSE(is_ipv6_str("192.0.2.1"));
}

// A long input costs linear time; a backtracking matcher would take far longer or run out of
// stack here.
TEST(IsIpv6Str, LongGroupRun_IsMatchedWithoutBacktracking) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "ab:";
  EXPECT_FALSE(is_ipv6_str(text));
  text += "ab";
  EXPECT_TRUE(is_ipv6_str(text));
}

}  // namespace
}  // namespace qel_common
