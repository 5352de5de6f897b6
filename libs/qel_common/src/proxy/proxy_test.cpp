#include "libs/qel_common/src/proxy/proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/hostos/testing/fake_name_resolver.h"

namespace qel_common::proxy {
namespace {

using Kind = ProxyError::Kind;
using boost::asio::ip::make_address;

tcp::SocketAddress at(const char* ip, uint16_t port) { return {make_address(ip), port}; }

TEST(ProxyCreate, Settings_GiveSchemeNamesAndAddresses) {
  // `Proxy::create` takes no resolver argument, so the fake has to exist, with its names added,
  // before the first proxy is made.
  hostos::testing::FakeNameResolver names;
  names.add("host", {"127.0.0.2"});
  names.add("sockshost", {"127.0.0.3", "127.0.0.4"});
  struct Row {
    std::string text;
    ProxyScheme::Kind kind;
    std::string domain, host_and_port;
    tcp::SocketAddress address;
  };
  const std::vector<Row> rows = {
      {"http://Host:80", ProxyScheme::Kind::Http, "host", "host:80", at("127.0.0.2", 80)},
      {"http://host:3128", ProxyScheme::Kind::Http, "host", "host:3128", at("127.0.0.2", 3128)},
      {"https://host", ProxyScheme::Kind::Https, "host", "host:443", at("127.0.0.2", 443)},
      {"http://[::1]:3128", ProxyScheme::Kind::Http, "::1", "[::1]:3128", at("::1", 3128)},
      {"socks5://10.0.0.1", ProxyScheme::Kind::Socks5, "10.0.0.1", "10.0.0.1:1080",
       at("10.0.0.1", 1080)},
      {"socks5://10.0.0.1:1081", ProxyScheme::Kind::Socks5, "10.0.0.1", "10.0.0.1:1081",
       at("10.0.0.1", 1081)},
      {"10.0.0.1:1080", ProxyScheme::Kind::Socks5, "10.0.0.1", "10.0.0.1:1080",
       at("10.0.0.1", 1080)},
      {"socks5://sockshost", ProxyScheme::Kind::Socks5, "127.0.0.3", "127.0.0.3:1080",
       at("127.0.0.3", 1080)},
      {"socks5://[::1]:1082", ProxyScheme::Kind::Socks5, "::1", "[::1]:1082", at("::1", 1082)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto proxy = Proxy::create(row.text, 5000);
    // An assert, because the lines below dereference the result.
    ASSERT_TRUE(proxy) << proxy.error().display();
    EXPECT_EQ(proxy->scheme().kind(), row.kind);
    EXPECT_EQ(proxy->scheme().get_domain(), row.domain);
    EXPECT_EQ(proxy->scheme().get_host_and_port(), row.host_and_port);
    const auto address = proxy->proxy_addrs();
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, row.address);
    EXPECT_EQ(proxy->ms_timeout(), 5000u);
  }
  // The loop has called both `create` and `proxy_addrs` for this name, so a count of one shows
  // that the second call used the stored address.
  EXPECT_EQ(names.lookups("sockshost"), 1) << "a SOCKS5 host is looked up once, when made";
}

// The password keeps its "%40" because nothing turns it back into "@". A user name alone gives no
// credentials at all, while the SOCKS5 form with both parts does.
TEST(ProxyCreate, Credentials_OnlyWithAPasswordAndUndecoded) {
  hostos::testing::FakeNameResolver names;
  names.add("h", {"127.0.0.2"});
  const auto with_password = Proxy::create("http://user:p%40ss@h:3128", 1);
  ASSERT_TRUE(with_password);
  ASSERT_TRUE(with_password->scheme().auth());
  EXPECT_EQ(with_password->scheme().auth()->username, "user");
  EXPECT_EQ(with_password->scheme().auth()->password, "p%40ss");
  EXPECT_FALSE(Proxy::create("http://user@h", 1)->scheme().auth());
  EXPECT_TRUE(Proxy::create("socks5://u:pw@127.0.0.1", 1)->scheme().auth());
}

TEST(ProxyCreate, Refusals) {
  hostos::testing::FakeNameResolver names;
  struct Row {
    std::string text;
    ProxyError error;
  };
  const std::vector<Row> rows = {
      {"proxyhost:8080", ProxyError::with_text(Kind::UrlBadScheme, "proxyhost:8080")},
      {"ftp://host:21", ProxyError::with_text(Kind::UrlBadScheme, "ftp")},
      {"user:secret@proxyhost:8080",
       ProxyError::with_text(Kind::UrlBadScheme, "***@proxyhost:8080")},
      {"10.0.0.1:99999", ProxyError::with_text(Kind::UrlParseScheme, "invalid port number")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto proxy = Proxy::create(row.text, 1);
    ASSERT_FALSE(proxy);
    EXPECT_EQ(proxy.error(), row.error);
  }
  // The fake resolver fails unknown names as the system does.
  const auto unknown = Proxy::create("socks5://nowhere.example", 1);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), Kind::IoError);
  // The system's resolver turns an answer without addresses into a failure; one that gives an
  // empty list anyway still makes no proxy.
  names.add("noaddress", {});
  const auto empty = Proxy::create("socks5://noaddress", 1);
  ASSERT_FALSE(empty);
  // The lookup itself succeeded here, so the error is not the `IoError` of an unknown name.
  EXPECT_EQ(empty.error(), ProxyError::with_text(Kind::UrlParseScheme, "empty host"));
}

// Read again as "socks5://" + text, a URL that does not parse would name a SOCKS5 proxy at the
// host "http" (or "socks5"), and the system's resolver would be asked for it.
TEST(ProxyCreate, MistypedUrl_GivesItsOwnErrorWithoutALookup) {
  hostos::testing::FakeNameResolver names;
  struct Row {
    std::string text;
    std::string kind;
  };
  const std::vector<Row> rows = {
      {"http://user:s3cret@127.0.0.1:99999", "invalid port number"},
      {"http://bad host:1", "invalid domain character"},
      {"http://[zz]:1", "invalid IPv6 address"},
      {"socks5://user:s3cret@h:99999", "invalid port number"},
      {"http:/\n/[zz]:1", "invalid IPv6 address"},
      {"http:/[zz]:1", "invalid IPv6 address"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto proxy = Proxy::create(row.text, 1);
    ASSERT_FALSE(proxy);
    EXPECT_EQ(proxy.error(), ProxyError::with_text(Kind::UrlParseScheme, row.kind))
        << proxy.error().debug();
    EXPECT_EQ(proxy.error().display().find("s3cret"), std::string::npos);
  }
  EXPECT_EQ(names.lookups("http"), 0);
  EXPECT_EQ(names.lookups("socks5"), 0);
}

TEST(ResolveHost, PortText_TakesOnePlusElseTheDefault) {
  hostos::testing::FakeNameResolver names;
  names.add("h", {"127.0.0.2"});
  // No row writes port 80 itself, so a result of 80 can only be the default. An unreadable port is
  // no error: "h:65536" does not fit 16 bits and falls back just as "h:x" does. One leading "+" is
  // accepted and two are not, and the colons inside "[::1]" must not be taken for a port
  // separator.
  const std::vector<std::pair<std::string, uint16_t>> rows = {
      {"h", 80},     {"h:3128", 3128}, {"h:+3128", 3128}, {"h:", 80},
      {"h:-1", 80},  {"h: 1", 80},     {"h:65536", 80},   {"h:x", 80},
      {"h:++1", 80}, {"[::1]:81", 81}, {"[::1]", 80},
  };
  for (const auto& [text, port] : rows) {
    SCOPED_TRACE(text);
    const auto address = ProxyScheme::resolve_host(text, 80);
    ASSERT_TRUE(address) << address.error().display();
    EXPECT_EQ(address->port(), port);
  }
  const auto unknown = ProxyScheme::resolve_host("nowhere.example:81", 80);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), Kind::IoError);
  names.add("noaddress", {});
  // The payload is the whole host text with its port, not just the name that was looked up.
  EXPECT_EQ(ProxyScheme::resolve_host("noaddress:81", 80).error(),
            ProxyError::with_text(Kind::AddressResolutionFailed, "noaddress:81"));
}

}  // namespace
}  // namespace qel_common::proxy
