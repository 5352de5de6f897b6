/*
 * The coroutine runs on a local io_context while a FakeNameResolver, which is not passed to it,
 * supplies the answers. A test sets up the fake before the run and then checks the address or the
 * error that comes out. The table test also checks that one query makes exactly one lookup.
 */
#include "libs/qel_common/src/socket_client/wildcard_dns.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "libs/hostos/testing/fake_name_resolver.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common::socket_client {
namespace {

TEST(QueryWildcardDnsIpv6, Answers_GiveTheFirstIpv6AddressWithThePort) {
  const std::string name = std::string("10.0.0.1.") + WILDCARD_DNS_DOMAIN;
  // The .example ending is reserved and belongs to no real service, so a build with another domain
  // stops here before a row runs.
  ASSERT_TRUE(std::string(WILDCARD_DNS_DOMAIN).ends_with(".example"));
  struct Row {
    std::string label;
    std::vector<std::string> answer;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"both families", {"10.0.0.1", "2001:db8::5", "2001:db8::6"}, "[2001:db8::5]:21116"},
      {"IPv4 only", {"10.0.0.1"}, std::string("Failed to get ipv6 from ") + WILDCARD_DNS_DOMAIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    hostos::testing::FakeNameResolver names;
    names.add(name, row.answer);
    boost::asio::io_context io;
    const tcp::SocketAddress server(boost::asio::ip::make_address("10.0.0.1"), 21116);
    auto found = qel_common::testing::run_coroutine(io, query_wildcard_dns_ipv6(server));
    // Address and error message both end up as text, so one expected string per row covers either
    // outcome. An IPv6 endpoint prints with brackets and port.
    std::ostringstream text;
    if (found) {
      text << *found;
    } else {
      text << found.error().message();
    }
    EXPECT_EQ(text.str(), row.outcome);
    EXPECT_EQ(names.lookups(name), 1);
  }
}

TEST(QueryWildcardDnsIpv6, FailedLookup_IsTheError) {
  // No name is added, so the lookup itself fails. That must surface as a system error, unlike an
  // answer that merely lacks IPv6.
  hostos::testing::FakeNameResolver names;
  boost::asio::io_context io;
  const tcp::SocketAddress server(boost::asio::ip::make_address("10.0.0.1"), 21116);
  auto found = qel_common::testing::run_coroutine(io, query_wildcard_dns_ipv6(server));
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().is_os_error());
}

}  // namespace
}  // namespace qel_common::socket_client
