/*
 * Two tables pin down which texts split into a host and a port and how a shift rewrites them.
 * Every row runs under a trace of its input text, so a failing row names itself. The sign and
 * range rules of parse_i32 are exercised through the port part.
 */
#include "libs/qel_common/src/socket_client/host_port.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common::socket_client {
namespace {

TEST(SplitHostPort, Texts_GiveHostAndPortOrNothing) {
  struct Row {
    std::string text;
    std::optional<HostPort> split;
  };
  // The ports 70000 and 2147483647 pass because the limit is 32 bits, not 16; 2147483648 is one
  // too many for from_chars and gives nothing.
  const Row rows[] = {
      {"10.0.0.1:21116", HostPort{"10.0.0.1", 21116}},
      {"[2001:db8::1]:21116", HostPort{"[2001:db8::1]", 21116}},
      {"h:70000", HostPort{"h", 70000}},
      {"h:+80", HostPort{"h", 80}},
      {"h:2147483647", HostPort{"h", 2147483647}},
      // Hexadecimal host names look like IPv6 and need brackets.
      {"beef:80", std::nullopt},
      {"2001:db8::1", std::nullopt},
      {"h", std::nullopt},
      {"h:1:2", std::nullopt},
      {"h:0", std::nullopt},
      {"h:-5", std::nullopt},
      {"h:x", std::nullopt},
      {"h:", std::nullopt},
      {"h:+", std::nullopt},
      {"h:+-5", std::nullopt},
      {"h:2147483648", std::nullopt},
      {"h:80/path", std::nullopt},
      {":80", HostPort{"", 80}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(split_host_port(row.text), row.split);
  }
}

TEST(IncreasePort, Texts_MoveTheirPortOrStayUnchanged) {
  struct Row {
    std::string text;
    int32_t delta;
    std::string result;
  };
  // Just the incoming port has to be at least 1. The result is not checked, so "h:1" moved by -2
  // gives "h:-1", while "h:0" stays because its split fails.
  const Row rows[] = {
      {"[2001:db8::1]:21116", -1, "[2001:db8::1]:21115"},
      {"10.0.0.1:21116", -1, "10.0.0.1:21115"},
      {"h:21116", 1, "h:21117"},
      {"h", 1, "h"},
      {"h:0", 1, "h:0"},
      // The sum leaves the 32-bit range without wrapping.
      {"h:2147483647", 1, "h:2147483648"},
      {"h:1", -2, "h:-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(increase_port(row.text, row.delta), row.result);
  }
}

}  // namespace
}  // namespace qel_common::socket_client
