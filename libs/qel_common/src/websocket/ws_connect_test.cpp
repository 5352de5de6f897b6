/*
 * Runs `WsFramedStream::new_` against a scripted loopback server and checks what each connect
 * leaves behind: the result, the connections made, the log records and the cached TLS choice. The
 * TLS-choice cache, the insecure-fallback option and the in-process configuration hook outlive a
 * single connect, so the tests set or restore them around each use. The server starts first
 * because its port goes into the URL, which is also the key under which the cached choice is
 * looked up afterwards.
 */
#include "libs/qel_common/src/websocket/ws_connect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/tls/testing/cached_choice.h"
#include "libs/qel_common/src/tls/tls.h"
#include "libs/qel_common/src/websocket/testing/scripted_ws_server.h"
#include "libs/qel_common/src/websocket/testing/ws_test.h"

namespace qel_common::websocket {
namespace {

namespace asio = boost::asio;
using ::testing::HasSubstr;
using testing::ScriptedWsServer;
using tls::TlsType;

// Keeps the outcome alone: on success the stream is destroyed as the coroutine ends, which closes
// the connection.
asio::awaitable<Result<void>> open(std::string url, uint64_t ms) {
  auto stream = co_await WsFramedStream::new_(std::move(url), ms);
  if (!stream) co_return stream.error();
  co_return Result<void>{};
}

class WsConnectTest : public ::testing::Test, public testing::WsTest {
 protected:
  // The host has to be "localhost", the name both kinds of certificate are issued for, so that an
  // untrusted one fails for its issuer and not for its name.
  std::string wss_url(const ScriptedWsServer& server) const {
    return fmt::format("wss://localhost:{}/ws/id", server.port());
  }
  tls::testing::Credential trusted() { return ca.issue({.dns_names = {"localhost"}}); }
  static tls::testing::Credential untrusted() {
    return tls::testing::TestCa::self_signed({.dns_names = {"localhost"}});
  }
};

// Every retry shows up as one more connection at the server and one more warning, so a row with n
// attempts expects n - 1 warnings. An error is logged once, and only when the whole chain fails.
TEST_F(WsConnectTest, FallbackChains_FollowTheTable) {
  struct Row {
    std::string label;
    std::optional<std::string> option;
    std::optional<std::pair<TlsType, bool>> cached_before;
    bool trusted;
    bool cbc_only;
    unsigned status;
    int attempts;
    size_t warnings;
    size_t errors;
    std::string result;  // "" for success, else a part of the error
    std::optional<std::pair<TlsType, bool>> cached_after;
  };
  // In the second row a 404 meets all four attempts: three warnings for the retries, then one
  // error for the last failure. The rows that fail expect the cache as it was before, while a
  // success after a fallback stores the pair that worked. A cached kind rules out the switch to
  // the other stack, which is why the cached cbc-only row stops after 1 attempt where the uncached
  // one makes 2.
  const Row rows[] = {
      {"verifying, untrusted", std::nullopt, std::nullopt, false, false, 101, 2, 1, 1,
       "WebSocket error: certificate verify failed: self-signed certificate", std::nullopt},
      {"insecure fallback, refused everywhere", "Y", std::nullopt, true, false, 404, 4, 3, 1,
       "WebSocket error: HTTP error: 404 Not Found", std::nullopt},
      {"insecure fallback, untrusted", "Y", std::nullopt, false, false, 101, 2, 1, 0, "",
       std::pair(TlsType::InternalTls, true)},
      {"cbc only", std::nullopt, std::nullopt, true, true, 101, 2, 1, 0, "",
       std::pair(TlsType::NativeTls, false)},
      {"in-process cached, cbc only", std::nullopt, std::pair(TlsType::InternalTls, false), true,
       true, 101, 1, 0, 1, "WebSocket error:", std::pair(TlsType::InternalTls, false)},
      {"platform cached with its flag, option on", "Y", std::pair(TlsType::NativeTls, true), false,
       false, 101, 1, 0, 0, "", std::pair(TlsType::NativeTls, true)},
      {"in-process cached, option off ignores the flag", std::nullopt,
       std::pair(TlsType::InternalTls, true), false, false, 101, 1, 0, 1, "self-signed certificate",
       std::pair(TlsType::InternalTls, true)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Without the reset, a choice stored by an earlier row could decide this row's first attempt.
    tls::reset_tls_cache();
    // Set in every row, even to absent, so that a "Y" does not carry over into the next one.
    set_insecure_fallback(row.option);
    ScriptedWsServer server({.tls = row.trusted ? trusted() : untrusted(),
                             .cbc_only = row.cbc_only,
                             .status = row.status});
    const std::string url = wss_url(server);
    if (row.cached_before) {
      tls::upsert_tls_cache(url, row.cached_before->first, row.cached_before->second);
    }
    // Drops what the setup may have logged; the counts below belong to this connect alone.
    capture.clear();
    auto opened = run(open(url, 5000));
    if (row.result.empty()) {
      // The streamed part runs only when the check fails, so `error()` is not called on a success.
      EXPECT_TRUE(opened.has_value()) << opened.error().message();
    } else {
      // Ends the whole test, not just this row, because the next line needs an error to read.
      ASSERT_FALSE(opened.has_value());
      EXPECT_THAT(opened.error().message(), HasSubstr(row.result));
    }
    // A connection counts even if its TLS handshake fails: the first row expects 2 although
    // neither gets through.
    EXPECT_EQ(server.connections(), row.attempts);
    EXPECT_EQ(warnings(), row.warnings);
    EXPECT_EQ(errors(), row.errors);
    EXPECT_EQ(tls::testing::cached_choice(url), row.cached_after);
  }
}

TEST_F(WsConnectTest, FinalFailure_LogsTheKindTheUrlAndTheError) {
  ScriptedWsServer server({.status = 301});
  const std::string url = fmt::format("ws://127.0.0.1:{}/ws/id", server.port());
  auto opened = run(open(url, 5000));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(),
            "WebSocket connection failed (HTTP error: 301 Moved Permanently). The server may not "
            "support WebSocket.");
  EXPECT_EQ(capture.messages(), std::vector<std::string>{fmt::format(
                                    "WebSocket connection failed with tls_type Plain: {}, "
                                    "\"HTTP error: 301 Moved Permanently\"",
                                    url)});
}

TEST_F(WsConnectTest, UpgradeAnswers_RedirectsAloneBlameTheServersWebSocketSupport) {
  struct Row {
    unsigned status;
    bool redirect;
  };
  // 300 and 399 are the two ends of the redirect range, and 400 is the first status past it.
  const Row rows[] = {{300, true}, {302, true}, {399, true}, {400, false}, {404, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    ScriptedWsServer server({.status = row.status});
    auto opened = run(open(fmt::format("ws://127.0.0.1:{}/", server.port()), 5000));
    ASSERT_FALSE(opened.has_value());
    if (row.redirect) {
      // Only the status number is pinned; the reason phrase after it is left open.
      EXPECT_THAT(opened.error().message(),
                  ::testing::StartsWith(
                      fmt::format("WebSocket connection failed (HTTP error: {} ", row.status)));
      EXPECT_THAT(opened.error().message(),
                  ::testing::EndsWith("). The server may not support WebSocket."));
    } else {
      EXPECT_THAT(opened.error().message(), ::testing::StartsWith(fmt::format(
                                                "WebSocket error: HTTP error: {} ", row.status)));
    }
  }
}

TEST_F(WsConnectTest, SilentServer_TimesOutWithoutFallbackOrLog) {
  set_insecure_fallback("Y");  // fallbacks would be possible
  // The certificate is trusted, so it gives the attempt no reason to fail before the limit does.
  ScriptedWsServer server({.tls = trusted(), .answer = false});
  auto opened = run(open(wss_url(server), 300));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), DEADLINE_ELAPSED_TEXT);
  // A single connection shows that the time-out ended the chain although the option allowed more
  // attempts.
  EXPECT_EQ(server.connections(), 1);
  EXPECT_THAT(capture.messages(), ::testing::IsEmpty());
}

TEST_F(WsConnectTest, UrlWithoutARequest_FailsAtOnceWithoutLogOrConnection) {
  // In order: no host, a port without a host, a port above 65535, user information, a space in the
  // path, and a scheme that is not WebSocket.
  for (const std::string url :
       {"wss://", "ws://:80/", "ws://h:99999/", "wss://u:p@h/", "ws://h/a b", "http://h/"}) {
    SCOPED_TRACE(url);
    auto opened = run(open(url, 5000));
    ASSERT_FALSE(opened.has_value());
    EXPECT_THAT(opened.error().message(), ::testing::StartsWith("URL error: "));
  }
  EXPECT_THAT(capture.messages(), ::testing::IsEmpty());
}

Result<tls::ClientConfig> failing_config(bool) { return Error("no configuration today"); }

TEST_F(WsConnectTest, InProcessConfigurationFailure_UsesThePlatformDefaultsAndKeepsTheKind) {
  auto previous = testing::exchange_in_process_config(&failing_config);
  ScriptedWsServer server({.tls = trusted()});
  const std::string url = wss_url(server);
  auto opened = run(open(url, 5000));
  // Put back straight after the connect, since the replacement would otherwise stay in force for
  // later tests.
  testing::exchange_in_process_config(previous);
  EXPECT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Failed to get client config: \"no configuration today\", "
                                     "fallback to default connector"});
  // The cache names the kind that was asked for, even though the platform defaults carried the
  // connection.
  EXPECT_EQ(tls::testing::cached_choice(url), std::pair(TlsType::InternalTls, false));
}

}  // namespace
}  // namespace qel_common::websocket
