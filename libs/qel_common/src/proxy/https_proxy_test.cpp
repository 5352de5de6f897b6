#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/socket_client/connect.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/tls/testing/cached_choice.h"
#include "libs/qel_common/src/tls/testing/scripted_tls_server.h"
#include "libs/qel_common/src/tls/tls.h"
#include "libs/qel_common/src/websocket/testing/ws_test.h"

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using ::testing::HasSubstr;
using tls::TlsType;
using tls::testing::ScriptedTlsServer;

const std::string kOk = [] {
  std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n";
  const auto hello = qel_common::testing::framed(qel_common::testing::bytes_of("hi"));
  return answer + std::string(hello.begin(), hello.end());
}();
const std::string k407 = "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n";

// The first frame through the tunnel, or the connect's error.
asio::awaitable<std::string> first_frame(std::string target, uint64_t ms) {
  auto stream = co_await socket_client::connect_tcp_local(std::move(target), std::nullopt, ms);
  if (!stream) co_return "error " + stream.error().message();
  auto frame = co_await stream->next();
  if (!frame || !*frame) co_return "no frame";
  co_return std::string((*frame)->begin(), (*frame)->end());
}

class HttpsProxyTest : public ::testing::Test, public websocket::testing::WsTest {
 protected:
  tls::testing::Credential trusted() { return ca.issue({.ip_addresses = {"127.0.0.1"}}); }
  static tls::testing::Credential untrusted() {
    return tls::testing::TestCa::self_signed({.ip_addresses = {"127.0.0.1"}});
  }
  // Points the proxy setting at `server`, with credentials in the URL.
  static std::string use_proxy(const ScriptedTlsServer& server) {
    config::Config::set_socks(config::Socks5Server{
        fmt::format("https://user:secret@127.0.0.1:{}", server.port()), "", ""});
    return fmt::format("https://127.0.0.1:{}", server.port());
  }
};

TEST_F(HttpsProxyTest, FallbackChains_FollowTheTable) {
  const std::string to_platform = "Falling back to the platform TLS stack for HTTPS proxy server.";
  const std::string to_accepting =
      "Falling back to the in-process TLS client (accept invalid cert) for HTTPS proxy server.";
  struct Row {
    std::string label;
    std::optional<std::string> option;
    std::optional<std::pair<TlsType, bool>> cached_before;
    bool trusted;
    bool cbc_only;
    std::optional<std::string> answer;
    uint64_t ms;
    size_t tries;  // TLS handshakes begun, each on a connection of its own
    std::vector<std::string> warnings_and_errors;
    std::string result;  // the first frame, or a part of the error
    std::optional<std::pair<TlsType, bool>> cached_after;
  };
  const std::vector<Row> rows = {
      {"trusted",
       std::nullopt,
       std::nullopt,
       true,
       false,
       kOk,
       5000,
       1,
       {},
       "hi",
       std::pair(TlsType::InternalTls, false)},
      {"untrusted, option off",
       std::nullopt,
       std::nullopt,
       false,
       false,
       kOk,
       5000,
       2,
       {to_platform},
       "error Platform TLS error: certificate verify failed",
       std::nullopt},
      {"untrusted, option on",
       "Y",
       std::nullopt,
       false,
       false,
       kOk,
       5000,
       2,
       {to_accepting},
       "hi",
       std::pair(TlsType::InternalTls, true)},
      {"cbc only, option off",
       std::nullopt,
       std::nullopt,
       true,
       true,
       kOk,
       5000,
       2,
       {to_platform},
       "hi",
       std::pair(TlsType::NativeTls, false)},
      {"407 everywhere, option on",
       "Y",
       std::nullopt,
       true,
       false,
       k407,
       5000,
       3,
       {to_accepting, to_platform},
       "error The HTTP code is not equal 200: 407",
       std::nullopt},
      {"in-process cached, untrusted",
       std::nullopt,
       std::pair(TlsType::InternalTls, false),
       false,
       false,
       kOk,
       5000,
       1,
       {"Failed to connect to HTTPS proxy server with the in-process TLS client: "
        "IoError(\"certificate "
        "verify failed: self-signed certificate\")."},
       "error IO Error: certificate verify failed",
       std::pair(TlsType::InternalTls, false)},
      // The connection made first is closed unused.
      {"platform cached",
       std::nullopt,
       std::pair(TlsType::NativeTls, false),
       true,
       false,
       kOk,
       5000,
       1,
       {},
       "hi",
       std::pair(TlsType::NativeTls, false)},
      {"platform cached, untrusted",
       std::nullopt,
       std::pair(TlsType::NativeTls, false),
       false,
       false,
       kOk,
       5000,
       1,
       {},
       "error Platform TLS error:",
       std::pair(TlsType::NativeTls, false)},
      {"plain cached",
       std::nullopt,
       std::pair(TlsType::Plain, false),
       true,
       false,
       kOk,
       5000,
       0,
       {},
       "error Unreachable, TlsType::Plain in HTTPS proxy",
       std::pair(TlsType::Plain, false)},
      // Reads the request and never answers it.
      {"silent proxy, option on",
       "Y",
       std::nullopt,
       true,
       false,
       "",
       300,
       1,
       {},
       "error deadline has elapsed",
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    tls::reset_tls_cache();
    set_insecure_fallback(row.option);
    ScriptedTlsServer server({.credential = row.trusted ? trusted() : untrusted(),
                              .cbc_only = row.cbc_only,
                              .connect_answer = row.answer});
    const std::string url = use_proxy(server);
    if (row.cached_before) {
      tls::upsert_tls_cache(url, row.cached_before->first, row.cached_before->second);
    }
    capture.clear();
    const std::string got = run(first_frame("rs.example:21116", row.ms));
    EXPECT_THAT(got, HasSubstr(row.result));
    EXPECT_EQ(server.hellos().size(), row.tries);
    std::vector<std::string> loud;
    for (const auto& record : capture.records()) {
      if (record.level <= log::Level::Warn) loud.push_back(record.message);
      EXPECT_EQ(record.target, "qel_common::proxy");
      EXPECT_THAT(record.message, ::testing::Not(HasSubstr("secret")));
    }
    EXPECT_EQ(loud, row.warnings_and_errors);
    EXPECT_EQ(tls::testing::cached_choice(url), row.cached_after);
  }
}

TEST_F(HttpsProxyTest, InsecureFallback_IsRememberedForTheNextConnect) {
  set_insecure_fallback("Y");
  ScriptedTlsServer server({.credential = untrusted(), .connect_answer = kOk});
  use_proxy(server);
  EXPECT_EQ(run(first_frame("rs.example:21116", 5000)), "hi");
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "Connect to proxy server", "Resolving socket address",
                fmt::format("Connect to remote https proxy server: 127.0.0.1:{}", server.port()),
                "Falling back to the in-process TLS client (accept invalid cert) for HTTPS proxy "
                "server."}));
  EXPECT_EQ(run(first_frame("rs.example:21116", 5000)), "hi");
  EXPECT_EQ(server.connections(), 3);
  const std::string basic = "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";
  const std::vector<std::string> request(
      2, "CONNECT rs.example:21116 HTTP/1.1\r\nHost: rs.example:21116\r\n" + basic + "\r\n");
  EXPECT_EQ(server.requests(), request);
}

TEST_F(HttpsProxyTest, BracketedIpv6Host_IsReachedAndCheckedWithoutItsBrackets) {
  if (!qel_common::testing::ipv6_loopback_available()) GTEST_SKIP() << "no [::1] here";
  ScriptedTlsServer server(
      {.credential = ca.issue({.ip_addresses = {"::1"}}), .address = "::1", .connect_answer = kOk});
  config::Config::set_socks(
      config::Socks5Server{fmt::format("https://[::1]:{}", server.port()), "", ""});
  EXPECT_EQ(run(first_frame("rs.example:21116", 5000)), "hi");
  EXPECT_EQ(server.hellos().size(), 1u);
  EXPECT_EQ(tls::testing::cached_choice(fmt::format("https://[::1]:{}", server.port())),
            std::pair(TlsType::InternalTls, false));
}

}  // namespace
}  // namespace qel_common::proxy
