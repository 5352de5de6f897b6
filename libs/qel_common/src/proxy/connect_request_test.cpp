/*
 * Pins down the exact text that the proxy code produces: request bytes, default ports and the two
 * printed forms of ProxyError. The request and error tests are tables of rows run through one
 * loop, so a new case is one more row.
 */
#include "libs/qel_common/src/proxy/connect_request.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/qel_common/src/proxy/proxy_error.h"

namespace qel_common::proxy {
namespace {

TEST(MakeRequest, Targets_GiveTheExactRequestBytes) {
  struct Row {
    std::string name;
    HandshakeTarget target;
    std::optional<ProxyAuth> auth;
    std::string request;
  };
  // The password "p%40ss" goes in undecoded: the Base64 text stands for "user:p%40ss", whose 11
  // bytes give 16 characters with one "=" of padding.
  const std::vector<Row> rows = {
      {"host name, no credentials", HostTarget{"H", 443}, std::nullopt,
       "CONNECT H:443 HTTP/1.1\r\nHost: H:443\r\n\r\n"},
      {"credentials", HostTarget{"H", 443}, ProxyAuth{"user", "p%40ss"},
       "CONNECT H:443 HTTP/1.1\r\nHost: H:443\r\n"
       "Proxy-Authorization: Basic dXNlcjpwJTQwc3M=\r\n\r\n"},
      {"IPv6 address", tcp::SocketAddress(boost::asio::ip::make_address("2001:db8::1"), 443),
       std::nullopt, "CONNECT [2001:db8::1]:443 HTTP/1.1\r\nHost: [2001:db8::1]:443\r\n\r\n"},
      {"IPv4 address", tcp::SocketAddress(boost::asio::ip::make_address("10.0.0.1"), 80),
       std::nullopt, "CONNECT 10.0.0.1:80 HTTP/1.1\r\nHost: 10.0.0.1:80\r\n\r\n"},
  };
  for (const Row& row : rows) {
    // Adds the row's name to a failure message, as all rows share the same assertion.
    SCOPED_TRACE(row.name);
    // Both functions run in sequence, so a row also covers the brackets that `get_domain_and_port`
    // puts round an IPv6 address.
    const auto [host, port] = get_domain_and_port(row.target);
    EXPECT_EQ(make_request(host, port, row.auth), row.request);
  }
}

TEST(AppendDefaultPort, HostWithAnyColon_StaysAsItIs) {
  EXPECT_EQ(append_default_port("host", 80), "host:80");
  EXPECT_EQ(append_default_port("host:3128", 80), "host:3128");
  // The colons inside the brackets are enough to leave the text alone, so 443 is not added.
  EXPECT_EQ(append_default_port("[::1]", 443), "[::1]");
}

TEST(ProxyError, Variants_HaveTheirDisplayAndDebugForms) {
  using Kind = ProxyError::Kind;
  struct Row {
    ProxyError error;
    std::string display;
    std::string debug;
  };
  // The display form carries text as it is, while the debug form quotes it and escapes inner
  // quotes, as the "a \"b\"" row shows. Kinds without a value print just their name in debug.
  const std::vector<Row> rows = {
      {ProxyError::with_number(Kind::HttpCode200, 407), "The HTTP code is not equal 200: 407",
       "HttpCode200(407)"},
      {ProxyError::bare(Kind::EndOfFile), "The end of file is reached", "EndOfFile"},
      {ProxyError::bare(Kind::NoHttpCode), "No HTTP code was found in the response", "NoHttpCode"},
      {ProxyError::with_number(Kind::MaximumResponseHeaderLengthExceeded, 4097),
       "The maximum response header length is exceeded: 4097",
       "MaximumResponseHeaderLengthExceeded(4097)"},
      {ProxyError::with_text(Kind::UrlBadScheme, "ftp"), "The url is error: ftp",
       "UrlBadScheme(\"ftp\")"},
      {ProxyError::with_text(Kind::TargetParseError, "a \"b\""), "Target parse error: a \"b\"",
       "TargetParseError(\"a \\\"b\\\"\")"},
      {ProxyError::io(Error("broken pipe")), "IO Error: broken pipe", "IoError(\"broken pipe\")"},
      {ProxyError::with_text(Kind::AddressResolutionFailed, "invalid dns name"),
       "The proxy address resolution failed: invalid dns name",
       "AddressResolutionFailed(\"invalid dns name\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.debug);
    EXPECT_EQ(row.error.display(), row.display);
    EXPECT_EQ(row.error.debug(), row.debug);
    // Converting to a general Error keeps the display text, not the debug one.
    EXPECT_EQ(row.error.to_error().message(), row.display);
  }
}

}  // namespace
}  // namespace qel_common::proxy
