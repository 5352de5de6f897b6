/*
 * Checks the address rules with tables of texts, and the option defaults by replacing the
 * process-wide forced options and fallback hosts. Expected public addresses are built from
 * PUBLIC_SERVER_DOMAIN, so the cases hold for whichever domain the build sets.
 */
#include "src/common/server_address.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/settings_maps.h"

namespace libtessavar::common {
namespace {

TEST(CheckPort, Hosts_GetTheDefaultPortOnlyWithoutOne) {
  struct Row {
    std::string host;
    std::string result;
  };
  // The scoped address "fe80::1%eth0" is not taken as IPv6, and its colons then make it count as a
  // text with a port, so it comes back without brackets or port.
  const Row rows[] = {
      {"h", "h:21116"},
      {"h:9000", "h:9000"},
      {"10.0.0.1", "10.0.0.1:21116"},
      {"::1", "[::1]:21116"},
      {"2001:db8::1", "[2001:db8::1]:21116"},
      {"[::1]:9000", "[::1]:9000"},
      // A hexadecimal host name with a port is no IPv6 address.
      {"beef:80", "beef:80"},
      {"fe80::1%eth0", "fe80::1%eth0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(check_port(row.host), row.result);
  }
}

TEST(IsPublic, Addresses_NameThePublicDomainAtTheEndOrBeforeASlash) {
  const std::string upper = [] {
    std::string text(PUBLIC_SERVER_DOMAIN);
    // The cast matters because `std::toupper` is undefined for negative values, which a plain char
    // may hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  EXPECT_TRUE(is_public(fmt::format("rs.{}", PUBLIC_SERVER_DOMAIN)));
  EXPECT_TRUE(is_public(fmt::format("rs.{}", upper)));
  EXPECT_TRUE(is_public(fmt::format("https://{}/api", upper)));
  // With a port behind it, the domain is neither at the end nor followed by a slash.
  EXPECT_FALSE(is_public(fmt::format("rs.{}:21116", PUBLIC_SERVER_DOMAIN)));
  EXPECT_FALSE(is_public("rs.other.example"));
  EXPECT_FALSE(is_public(""));
}

// Forced local options stand for stored ones here: both are what the local option read gives.
class GetLocalOption : public ::testing::Test {
 protected:
  // Runs even when an assertion has failed, so later tests find the original values.
  void TearDown() override {
    qel_common::config::FORCED_LOCAL_OPTIONS.set(saved_options_);
    qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set(saved_hosts_);
  }

 private:
  // These initialisers run when the fixture is built, before the test body replaces either value.
  qel_common::config::SettingsMap saved_options_ = qel_common::config::FORCED_LOCAL_OPTIONS.get();
  std::vector<std::string> saved_hosts_ = qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.get();
};

TEST_F(GetLocalOption, PunchKeys_DefaultToNUnlessThePublicServiceIsUsed) {
  using qel_common::config::FALLBACK_RENDEZVOUS_HOSTS;
  FALLBACK_RENDEZVOUS_HOSTS.set({"rs.own.example"});
  EXPECT_EQ(get_local_option("enable-udp-punch"), "N");
  EXPECT_EQ(get_local_option("enable-ipv6-punch"), "N");
  // Only the two punch keys have the "N" default; another key that is not set stays empty.
  EXPECT_EQ(get_local_option("unrelated-key"), "");
  // The server always carries a port, so even the public service's own host reads as not public.
  FALLBACK_RENDEZVOUS_HOSTS.set({fmt::format("rs.{}", PUBLIC_SERVER_DOMAIN)});
  EXPECT_EQ(get_local_option("enable-udp-punch"), "N");

  // The server still reads as not public here, so these results show that a value that is set
  // beats the default, even the arbitrary "x".
  qel_common::config::FORCED_LOCAL_OPTIONS.set(
      {{"enable-udp-punch", "Y"}, {"enable-ipv6-punch", "x"}, {"unrelated-key", "v"}});
  EXPECT_EQ(get_local_option("enable-udp-punch"), "Y");
  EXPECT_EQ(get_local_option("enable-ipv6-punch"), "x");
  EXPECT_EQ(get_local_option("unrelated-key"), "v");
}

}  // namespace
}  // namespace libtessavar::common
