/*
 * Runs the real client handshake against a scripted proxy over a loopback connection, both on one
 * io_context. play reads as many bytes as each step expects, records them and sends the step's
 * answer; run joins it with connect and gathers what both sides saw into a Seen. The tests then
 * compare the recorded bytes, the outcome and the first tunnel byte.
 */
#include "libs/qel_common/src/proxy/socks5.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <string>

#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common::proxy::socks5 {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using Bytes = std::vector<uint8_t>;
using qel_common::testing::LoopbackListener;
using qel_common::testing::read_exactly;
using qel_common::testing::run_coroutine;
using qel_common::testing::write_all;

// One step of the scripted proxy: the bytes it expects, then the bytes it answers.
struct Step {
  Bytes expect;
  Bytes answer;
};

struct Seen {
  std::vector<Bytes> received;  // what the proxy read at each step
  std::string outcome;          // "ok" or the error text
  Bytes tunnel;                 // the client's next byte after a success
};

awaitable<std::vector<Bytes>> play(tcp::socket& proxy, const std::vector<Step>& steps) {
  std::vector<Bytes> received;
  for (const Step& step : steps) {
    // Just the size of expect is used here; the contents are compared by the tests that check
    // received.
    received.push_back(co_await read_exactly(proxy, step.expect.size()));
    co_await write_all(proxy, step.answer);
  }
  co_return received;
}

Seen run(const std::vector<Step>& steps, HandshakeTarget target, std::optional<ProxyAuth> auth) {
  using asio::experimental::awaitable_operators::operator&&;
  asio::io_context io;
  LoopbackListener listener(io);
  return run_coroutine(io, [&]() -> awaitable<Seen> {
    tcp::socket client(io);
    // This finishes before accept is called, because a listening socket queues the connections
    // made to it.
    co_await client.async_connect(listener.address(), asio::use_awaitable);
    tcp::socket proxy = co_await listener.accept();
    auto proxy_side = play(proxy, steps);
    auto handshake = connect(client, target, auth);
    // The two sides run together, since each waits for the other's bytes; awaiting one to its end
    // first would hang.
    auto [received, result] = co_await (std::move(proxy_side) && std::move(handshake));
    Seen seen{received, result ? "ok" : result.error().message(), {}};
    // If the handshake had read past the end of the reply, this byte would already be gone from
    // the socket.
    if (result) seen.tunnel = co_await read_exactly(client, 1);
    co_return seen;
  }());
}

const Bytes NO_AUTH_GREETING = {5, 1, 0};
// Address type 3, a name of length 1, then port 443 as 0x01, 0xBB.
const Bytes DOMAIN_REQUEST = {5, 1, 0, 3, 1, 'h', 0x01, 0xBB};
// Bound address as a 3-byte domain name, then the first byte of the tunnel.
const Bytes DOMAIN_REPLY_AND_TUNNEL = {5, 0, 0, 3, 3, 'b', 'n', 'd', 0, 80, 0x42};

TEST(Socks5Connect, WithoutCredentials_SendsTheRequestAndReadsTheReplyExactly) {
  const Seen seen = run({{NO_AUTH_GREETING, {5, 0}}, {DOMAIN_REQUEST, DOMAIN_REPLY_AND_TUNNEL}},
                        HostTarget{"h", 443}, std::nullopt);
  EXPECT_EQ(seen.outcome, "ok");
  EXPECT_EQ(seen.received, (std::vector<Bytes>{NO_AUTH_GREETING, DOMAIN_REQUEST}));
  EXPECT_EQ(seen.tunnel, Bytes{0x42});
}

TEST(Socks5Connect, WithCredentials_AuthenticatesFirst) {
  const Bytes greeting = {5, 1, 2};
  const Bytes auth = {1, 1, 'u', 2, 'p', 'w'};
  // Address type 4, the 16 bytes of ::1, then port 0x2000.
  const Bytes request = {5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x20, 0x00};
  // The bound address may be of another family than the target: type 1 makes check_reply give 6,
  // which again leaves 0x42 unread.
  const Bytes reply = {5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90, 0x42};
  const Seen seen = run({{greeting, {5, 2}}, {auth, {1, 0}}, {request, reply}},
                        qel_common::tcp::SocketAddress(asio::ip::make_address("::1"), 0x2000),
                        ProxyAuth{"u", "pw"});
  EXPECT_EQ(seen.outcome, "ok");
  EXPECT_EQ(seen.received, (std::vector<Bytes>{greeting, auth, request}));
  EXPECT_EQ(seen.tunnel, Bytes{0x42});
}

TEST(Socks5Connect, ProxyRefuses_FailsWithItsReason) {
  struct Row {
    std::string name;
    std::vector<Step> steps;
    std::optional<ProxyAuth> auth;
    std::string error;
  };
  // Each script stops at the answer that fails the handshake, as the client sends nothing after
  // it. In the last row, status 5 ends it at the four-byte head and the six address and port bytes
  // stay unread.
  const std::vector<Row> rows = {
      {"no acceptable method",
       {{NO_AUTH_GREETING, {5, 0xFF}}},
       std::nullopt,
       "No acceptable auth methods"},
      {"not SOCKS5", {{NO_AUTH_GREETING, {4, 0}}}, std::nullopt, "Invalid response version"},
      {"password refused",
       {{{5, 1, 2}, {5, 2}}, {{1, 1, 'u', 1, 'p'}, {1, 1}}},
       ProxyAuth{"u", "p"},
       "Password auth failure"},
      {"connection refused",
       {{NO_AUTH_GREETING, {5, 0}}, {DOMAIN_REQUEST, {5, 5, 0, 1, 0, 0, 0, 0, 0, 0}}},
       std::nullopt,
       "Connection refused"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run(row.steps, HostTarget{"h", 443}, row.auth).outcome, row.error);
  }
}

}  // namespace
}  // namespace qel_common::proxy::socks5
