#include "libs/qel_common/src/proxy/connect_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel_common::proxy {
namespace {

// "host H port P", "address A", or the error's debug form.
std::string read(const std::string& text) {
  auto target = parse_target(text);
  if (!target) return target.error().debug();
  if (const auto* named = std::get_if<HostTarget>(&*target)) {
    return "host " + named->host + " port " + std::to_string(named->port);
  }
  const auto [host, port] = get_domain_and_port(*target);
  return "address " + host + ":" + std::to_string(port);
}

TEST(ParseTarget, Texts_GiveAddressesNamesOrRefusals) {
  const std::string name_255(255, 'a');
  const std::string name_256(256, 'a');
  struct Row {
    std::string text;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"10.0.0.1:21116", "address 10.0.0.1:21116"},
      {"[2001:db8::1]:443", "address [2001:db8::1]:443"},
      {"rs.example:21116", "host rs.example port 21116"},
      {"h:0", "host h port 0"},
      {"h:65535", "host h port 65535"},
      {name_255 + ":1", "host " + name_255 + " port 1"},
      // Unbracketed IPv6 is no socket-address literal: split at the last colon.
      {"::1:80", "host ::1 port 80"},
      {"rs.example", "TargetParseError(\"invalid target address: no port\")"},
      {"h:", "TargetParseError(\"invalid target address: invalid port\")"},
      {"h:65536", "TargetParseError(\"invalid target address: invalid port\")"},
      {"h:+80", "TargetParseError(\"invalid target address: invalid port\")"},
      {name_256 + ":1", "TargetParseError(\"invalid target address: host name too long\")"},
      {"h\r\nX-Injected: 1:80",
       "TargetParseError(\"invalid target address: invalid character in host name\")"},
      {"a b:80", "TargetParseError(\"invalid target address: invalid character in host name\")"},
      {std::string("h\x7f:80"),
       "TargetParseError(\"invalid target address: invalid character in host name\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(read(row.text), row.outcome);
  }
}

}  // namespace
}  // namespace qel_common::proxy
