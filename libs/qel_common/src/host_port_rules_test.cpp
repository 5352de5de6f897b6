#include "libs/qel_common/src/host_port_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common {
namespace {

// A rule's answer as one short text, so that a row shows every rule side by side: the number,
// "none" for a URL port text that names no port, "-" for a text the rule refuses.
template <typename Number>
std::string shown(const std::optional<Number>& value) {
  return value ? std::to_string(*value) : "-";
}

std::string shown(const std::optional<UrlPort>& value) {
  if (!value) return "-";
  return value->port ? std::to_string(*value->port) : "none";
}

// The rules differ on purpose: a socket address takes digits only, a proxy's host text also a
// "+", a URL an empty port, and a configured server a sign and any positive 32-bit number.
TEST(HostPortRules, EdgeCases_EachRuleReadsItsOwnWay) {
  struct Row {
    std::string text;
    std::string decimal_u16;
    std::string decimal_u16_plus;
    std::string url;
    std::string signed_port;
    std::string signed_i32;
  };
  const Row rows[] = {
      {"80", "80", "80", "80", "80", "80"},
      {"0080", "80", "80", "80", "80", "80"},
      {"0", "0", "0", "0", "-", "0"},
      {"", "-", "-", "none", "-", "-"},
      {"+80", "-", "80", "-", "80", "80"},
      {"+", "-", "-", "-", "-", "-"},
      {"++80", "-", "-", "-", "-", "-"},
      {"+-80", "-", "-", "-", "-", "-"},
      {"-80", "-", "-", "-", "-", "-80"},
      {"-0", "-", "-", "-", "-", "0"},
      {"65535", "65535", "65535", "65535", "65535", "65535"},
      {"65536", "-", "-", "-", "65536", "65536"},
      {"000000000065535", "65535", "65535", "65535", "65535", "65535"},
      {"2147483647", "-", "-", "-", "2147483647", "2147483647"},
      {"2147483648", "-", "-", "-", "-", "-"},
      {" 80", "-", "-", "-", "-", "-"},
      {"80 ", "-", "-", "-", "-", "-"},
      {"8 0", "-", "-", "-", "-", "-"},
      {"0x50", "-", "-", "-", "-", "-"},
      {"80/", "-", "-", "-", "-", "-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.text + "\"");
    EXPECT_EQ(shown(parse_port_decimal_u16(row.text)), row.decimal_u16);
    EXPECT_EQ(shown(parse_port_decimal_u16_plus(row.text)), row.decimal_u16_plus);
    EXPECT_EQ(shown(parse_url_port(row.text)), row.url);
    EXPECT_EQ(shown(parse_signed_port_text(row.text)), row.signed_port);
    EXPECT_EQ(shown(parse_signed_i32(row.text)), row.signed_i32);
  }
}

TEST(StripIpv6Brackets, OnlyAWholeBracketedHostLosesItsBrackets) {
  struct Row {
    std::string host;
    std::string stripped;
  };
  const Row rows[] = {
      {"[::1]", "::1"}, {"[]", ""},       {"[", "["},       {"]", "]"},
      {"[::1", "[::1"}, {"::1]", "::1]"}, {"host", "host"}, {"[[x]]", "[x]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(strip_ipv6_brackets(row.host), row.stripped);
  }
}

}  // namespace
}  // namespace qel_common
