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
      // Neither opens with a hex group nor splits at its only colon.
      {"[::1]:47711", std::nullopt},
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
  const Row rows[] = {
      {"[2001:db8::1]:21116", -1, "[2001:db8::1]:21115"},
      {"10.0.0.1:21116", -1, "10.0.0.1:21115"},
      {"h:21116", 1, "h:21117"},
      {"h", 1, "h"},
      {"h:0", 1, "h:0"},
      // The sum leaves the 32-bit range without wrapping.
      {"h:2147483647", 1, "h:2147483648"},
      {"h:1", -2, "h:-1"},
      // A bracketed host moves its port whatever the address inside looks like; the split
      // itself still refuses these, as the WebSocket endpoint rule expects.
      {"[::1]:47711", -1, "[::1]:47710"},
      {"[fe80::1%eth0]:1", 1, "[fe80::1%eth0]:2"},
      {"[zz]:5", -1, "[zz]:4"},
      {"[]:5", -1, "[]:4"},
      {"[::1]", -1, "[::1]"},
      {"[::1]:0", -1, "[::1]:0"},
      {"[::1]:x", -1, "[::1]:x"},
      {"[::1]:80:90", -1, "[::1]:80:90"},
      {"[a]b:c]:5", -1, "[a]b:c]:5"},
      {"[[::1]]:5", -1, "[[::1]]:5"},
      {"[::1]:5]:6", -1, "[::1]:5]:6"},
      // Not bracketed: the colon rule alone decides, so hexadecimal names stay as they are.
      {"::1:5", -1, "::1:5"},
      {"beef:80", -1, "beef:80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(increase_port(row.text, row.delta), row.result);
  }
}

}  // namespace
}  // namespace qel_common::socket_client
