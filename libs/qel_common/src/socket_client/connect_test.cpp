/*
 * Tests outgoing connections end to end against small servers on the loopback interface: direct,
 * through HTTP and SOCKS5 proxies, and over WebSocket. Each proxy test runs a scripted proxy and
 * the client together on one io_context and compares what the proxy read and what came through the
 * tunnel. The proxy setting and the forced options are shared state, so each row sets what it
 * needs before it connects.
 */
#include "libs/qel_common/src/socket_client/connect.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "libs/hostos/testing/fake_name_resolver.h"
#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/websocket/testing/scripted_ws_server.h"

namespace qel_common::socket_client {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using config::Config;
using config::Socks5Server;
using qel_common::testing::bytes_of;
using qel_common::testing::framed;
using qel_common::testing::LoopbackListener;
using qel_common::testing::read_exactly;
using qel_common::testing::read_frame;
using qel_common::testing::write_all;

// A limit in milliseconds for connects that should end long before it; the time-out test uses a
// shorter one of its own.
constexpr uint64_t kMs = 5000;

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The client's side of a tunnel: reads the frame the server sent first, answers with "back"
// and reports what it read. Throws on a failed connect, so the scripted side stops too.
awaitable<std::string> client_through_tunnel(std::string target) {
  auto stream = co_await connect_tcp_local(std::move(target), std::nullopt, kMs);
  if (!stream) throw std::runtime_error(stream.error().message());
  auto frame = co_await stream->next();
  // The outer value is the result of the read and the inner one the frame, if there is one; both
  // must hold before the double dereference below.
  if (!frame || !*frame) throw std::runtime_error("no frame through the tunnel");
  auto sent = co_await stream->send_raw(bytes_of("back"));
  if (!sent) throw std::runtime_error(sent.error().message());
  co_return text_of(**frame);
}

// After the handshake the server sends "hi" and expects "back" in return.
awaitable<void> check_tunnel(tcp::socket& server) {
  const auto hello = framed(bytes_of("hi"));
  co_await write_all(server, hello);
  // The answer proves the tunnel's other direction; a throw here ends the whole scenario instead
  // of leaving the client's side to pass alone.
  if (text_of(co_await read_frame(server)) != "back") throw std::runtime_error("no answer frame");
}

// Plays an HTTP proxy for one connection: reads the request head up to its blank line, accepts it,
// checks the tunnel both ways and returns the head for the test to compare.
awaitable<std::string> http_proxy_side(LoopbackListener& listener) {
  tcp::socket proxy = co_await listener.accept();
  asio::streambuf received;
  const size_t length =
      co_await asio::async_read_until(proxy, received, "\r\n\r\n", asio::use_awaitable);
  // async_read_until may read past the delimiter, so only the first length bytes, which end with
  // the blank line, are taken. Nothing of the tunnel can be lost in the buffer, because the client
  // sends "back" only after it has read "hi".
  const std::string request(asio::buffers_begin(received.data()),
                            asio::buffers_begin(received.data()) + length);
  // The answer and the tunnel's first frame in one write.
  std::vector<uint8_t> answer = bytes_of("HTTP/1.1 200 Connection established\r\n\r\n");
  const auto hello = framed(bytes_of("hi"));
  // Joined to the answer, the frame can reach the client in the same read as the HTTP head; the
  // client must then keep those extra bytes for the tunnel.
  answer.insert(answer.end(), hello.begin(), hello.end());
  co_await write_all(proxy, answer);
  if (text_of(co_await read_frame(proxy)) != "back") throw std::runtime_error("no answer frame");
  co_return request;
}

// Reads the SOCKS5 exchange for a domain-name target and answers it; gives every byte read.
awaitable<std::vector<uint8_t>> socks5_proxy_side(LoopbackListener& listener) {
  tcp::socket proxy = co_await listener.accept();
  // The client's greeting has three bytes here: version, a count of one, and the one method
  // offered.
  std::vector<uint8_t> seen = co_await read_exactly(proxy, 3);
  const bool with_auth = seen[2] == 0x02;
  // Accepts whatever method the client offered by sending it back.
  const std::vector<uint8_t> method = {0x05, seen[2]};
  co_await write_all(proxy, method);
  // Records a chunk and hands it back, so that a length byte can be taken from it in the same
  // expression.
  auto keep = [&](const std::vector<uint8_t>& more) {
    seen.insert(seen.end(), more.begin(), more.end());
    return more;
  };
  if (with_auth) {
    // The first two bytes are the version and the user name's length. For "us" and "pw" the reads
    // are 2, 2, 1 and 2 bytes long.
    const auto user_length = keep(co_await read_exactly(proxy, 2))[1];
    keep(co_await read_exactly(proxy, user_length));
    const auto password_length = keep(co_await read_exactly(proxy, 1))[0];
    keep(co_await read_exactly(proxy, password_length));
    const std::vector<uint8_t> accepted = {0x01, 0x00};
    co_await write_all(proxy, accepted);
  }
  // The fifth byte is the name's length, which holds only for a domain-name target; with an IP
  // address it would be the first address byte. For "rs.example" it is 10, and 10 + 2 bytes of
  // name and port follow.
  const auto name_length = keep(co_await read_exactly(proxy, 5))[4];
  keep(co_await read_exactly(proxy, size_t{name_length} + 2));
  const std::vector<uint8_t> reply = {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x1f, 0x90};
  co_await write_all(proxy, reply);
  co_await check_tunnel(proxy);
  co_return seen;
}

// Shared set-up for the connect tests: a fake device, a log capture and an event loop, with
// helpers that run a coroutine to its end on that loop.
class ConnectTcpLocal : public ::testing::Test {
 protected:
  template <typename T>
  T run(awaitable<T> scenario) {
    return qel_common::testing::run_coroutine(io, std::move(scenario));
  }
  // "ok", or the connect's error text.
  std::string outcome(std::string target) {
    // The target is passed as a parameter, which the coroutine frame keeps for itself; a capture
    // would live in the lambda object and be valid only as long as that is.
    return run([](std::string to) -> awaitable<std::string> {
      auto stream = co_await connect_tcp_local(std::move(to), std::nullopt, kMs);
      co_return stream ? "ok" : stream.error().message();
    }(std::move(target)));
  }

  config::testing::FakeDevice device;
  log::testing::CaptureLog capture;
  // Declared last and so destroyed first: work still held by the loop goes away while the device
  // and the log capture exist.
  asio::io_context io{1};
};

TEST_F(ConnectTcpLocal, NoProxy_ConnectsDirectlyAndRecordsTheLocalAddress) {
  LoopbackListener server(io);
  const auto [client_local, server_peer] =
      run([](LoopbackListener& listener) -> awaitable<std::pair<tcp::endpoint, tcp::endpoint>> {
        auto stream = co_await connect_tcp_local(listener.text(), std::nullopt, kMs);
        if (!stream) throw std::runtime_error(stream.error().message());
        tcp::socket accepted = co_await listener.accept();
        co_return std::pair(stream->recorded_addr(), accepted.remote_endpoint());
      }(server));
  // The server sees the client's local endpoint as its peer, so equality shows that the recorded
  // address is the client's own end and not the server's.
  EXPECT_EQ(client_local, server_peer);
}

TEST_F(ConnectTcpLocal, HttpProxy_SendsConnectWithTheRightCredentials) {
  // Builds the header line expected for a credential pair, encoding the text just as given.
  const auto basic = [](const std::string& pair) {
    return "Proxy-Authorization: Basic " +
           base64::encode({reinterpret_cast<const uint8_t*>(pair.data()), pair.size()}) + "\r\n";
  };
  struct Row {
    std::string name;
    std::string userinfo;  // put into the proxy URL
    std::string username, password;
    // Empty when the request must carry no authorization header at all.
    std::string auth_line;
  };
  const std::vector<Row> rows = {
      {"none", "", "", "", ""},
      {"from the URL, undecoded", "u:p%40ss@", "", "", basic("u:p%40ss")},
      {"the setting's pair wins", "u:p@", "su", "sp", basic("su:sp")},
      {"a setting without password keeps the URL's", "u:p@", "su", "", basic("u:p")},
      {"a setting without user name keeps the URL's", "u:p@", "", "sp", basic("u:p")},
      {"a user name alone is no credential", "u@", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackListener proxy(io);
    Config::set_socks(
        Socks5Server{fmt::format("http://{}127.0.0.1:{}", row.userinfo, proxy.address().port()),
                     row.username, row.password});
    using asio::experimental::awaitable_operators::operator&&;
    const auto [request, first_frame] =
        run([](LoopbackListener& listener) -> awaitable<std::tuple<std::string, std::string>> {
          co_return co_await (http_proxy_side(listener) &&
                              client_through_tunnel("rs.example:21116"));
        }(proxy));
    // The whole head is compared, so an extra, missing or reordered header fails too. The last
    // line break makes the blank line that ends the head.
    EXPECT_EQ(request, "CONNECT rs.example:21116 HTTP/1.1\r\nHost: rs.example:21116\r\n" +
                           row.auth_line + "\r\n");
    EXPECT_EQ(first_frame, "hi");
    EXPECT_TRUE(capture.contains(
        fmt::format("Connect to remote http proxy server: 127.0.0.1:{}", proxy.address().port())));
  }
}

TEST_F(ConnectTcpLocal, SilentProxies_EndWithTheTimeOut) {
  // The client is left waiting at a different point for each scheme: for the HTTP answer head, or
  // for the SOCKS5 choice of method.
  for (const std::string scheme : {"http", "socks5"}) {
    SCOPED_TRACE(scheme);
    LoopbackListener proxy(io);
    Config::set_socks(
        Socks5Server{fmt::format("{}://127.0.0.1:{}", scheme, proxy.address().port()), "", ""});
    using asio::experimental::awaitable_operators::operator&&;
    const auto [closed, error] =
        run([](LoopbackListener& listener) -> awaitable<std::tuple<bool, std::string>> {
          // Reads whatever comes and answers nothing, until the client gives up and closes.
          auto hold = [](LoopbackListener& from) -> awaitable<bool> {
            tcp::socket held = co_await from.accept();
            std::array<uint8_t, 512> sink;
            for (;;) {
              auto [read_error, n] = co_await held.async_read_some(
                  asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
              // End of file means the client closed its socket in the ordinary way; another error,
              // such as a reset, counts as not closed.
              if (read_error) co_return read_error == asio::error::eof;
            }
          };
          auto give_up = []() -> awaitable<std::string> {
            // A short limit of 200 ms, because each pass has to wait it out in full.
            auto stream = co_await connect_tcp_local("rs.example:21116", std::nullopt, 200);
            co_return stream ? "connected" : stream.error().message();
          };
          // The joined wait ends only when both sides have, so the test also needs the client to
          // close its connection: hold leaves its loop only on a read error.
          co_return co_await (hold(listener) && give_up());
        }(proxy));
    EXPECT_EQ(error, "deadline has elapsed");
    EXPECT_TRUE(closed) << "the connection to the proxy is closed on the time-out";
  }
}

TEST_F(ConnectTcpLocal, Socks5Proxy_WithAndWithoutCredentials) {
  // The CONNECT request for the target: 10 is the length of "rs.example", and 0x52, 0x7c is port
  // 21116.
  const std::vector<uint8_t> connect_tail = {0x05, 0x01, 0x00, 0x03, 10,  'r', 's',  '.', 'e',
                                             'x',  'a',  'm',  'p',  'l', 'e', 0x52, 0x7c};
  struct Row {
    std::string name;
    std::string username, password;
    // What the client sends ahead of the CONNECT request: the greeting and, with credentials, the
    // user name and password message.
    std::vector<uint8_t> before_connect;
  };
  const std::vector<Row> rows = {
      {"no credentials", "", "", {0x05, 0x01, 0x00}},
      {"user and password", "us", "pw", {0x05, 0x01, 0x02, 0x01, 2, 'u', 's', 2, 'p', 'w'}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoopbackListener proxy(io);
    Config::set_socks(Socks5Server{fmt::format("socks5://127.0.0.1:{}", proxy.address().port()),
                                   row.username, row.password});
    using asio::experimental::awaitable_operators::operator&&;
    const auto [seen, first_frame] = run(
        [](LoopbackListener& listener) -> awaitable<std::tuple<std::vector<uint8_t>, std::string>> {
          co_return co_await (socks5_proxy_side(listener) &&
                              client_through_tunnel("rs.example:21116"));
        }(proxy));
    EXPECT_TRUE(capture.contains(fmt::format("Connect to remote socket5 proxy server: 127.0.0.1:{}",
                                             proxy.address().port())));
    std::vector<uint8_t> expected = row.before_connect;
    expected.insert(expected.end(), connect_tail.begin(), connect_tail.end());
    // The proxy side joins its reads in order of arrival, so this checks the order of the messages
    // as well as their bytes.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(first_frame, "hi");
  }
}

TEST_F(ConnectTcpLocal, Refusals_ComeBeforeAnyConnection) {
  hostos::testing::FakeNameResolver names;
  // The one name registered; the row whose proxy host is "unknown" expects the lookup itself to
  // fail.
  names.add("proxyhost", {"127.0.0.1"});
  // Nothing listens there: a connect attempt would fail with the system's refusal instead.
  const uint16_t closed_port = LoopbackListener(io).address().port();
  struct Row {
    std::string proxy;
    std::string target;
    std::string error;
  };
  const std::vector<Row> rows = {
      {fmt::format("http://proxyhost:{}", closed_port), "rs.example",
       "Target parse error: invalid target address: no port"},
      {fmt::format("http://proxyhost:{}", closed_port), "rs.example\n:80",
       "Target parse error: invalid target address: invalid character in host name"},
      {"ftp://proxyhost:21", "rs.example:80", "The url is error: ftp"},
      {"http://unknown:3128", "rs.example:80", "IO Error: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.proxy + " " + row.target);
    Config::set_socks(Socks5Server{row.proxy, "", ""});
    const std::string error = outcome(row.target);
    // Only the start is compared, which leaves the system's own wording after "IO Error: " open.
    EXPECT_TRUE(error.starts_with(row.error)) << error;
  }
  // The two rows with a bad target look the name up once each. The ftp row names the same host but
  // fails on its scheme before any lookup, so it adds nothing to the count.
  EXPECT_EQ(names.lookups("proxyhost"), 2) << "the proxy is resolved before the target is read";
}

// The arm `connect_tcp` takes. A proxy setting that no proxy connect can use shows whether
// the setting was read.
class ConnectTcp : public ConnectTcpLocal {
 protected:
  // The forced options outlive a single test, so the values saved at construction are put back;
  // otherwise the last row's "allow-websocket" would leak into later tests.
  void TearDown() override { config::FORCED_OPTIONS.set(saved_options_); }
  static void allow_websocket(const std::string& value) {
    config::FORCED_OPTIONS.write([&](auto& options) { options["allow-websocket"] = value; });
  }
  // "tcp", "websocket", or the error.
  std::string arm(std::string target) {
    return run([](std::string to) -> awaitable<std::string> {
      auto stream = co_await connect_tcp(std::move(to), kMs);
      if (!stream) co_return stream.error().message();
      // Any alternative other than the framed TCP stream is reported as "websocket".
      co_return std::holds_alternative<qel_common::tcp::FramedStream>(stream->kind()) ? "tcp"
                                                                                      : "websocket";
    }(std::move(target)));
  }

 private:
  // Read when the fixture is constructed, before the test body can change an option.
  config::SettingsMap saved_options_ = config::FORCED_OPTIONS.get();
};

TEST_F(ConnectTcp, Arms_FollowTheWebSocketOptionThenTheProxySetting) {
  LoopbackListener tcp_server(io);
  websocket::testing::ScriptedWsServer ws_server({});
  // The endpoint rule moves a server's port up by two for its WebSocket endpoint.
  const std::string ws_target = fmt::format("127.0.0.1:{}", ws_server.port() - 2);
  struct Row {
    std::string label;
    std::string allow_websocket;
    std::optional<std::string> proxy;
    std::string target;
    std::string arm;
  };
  const std::vector<Row> rows = {
      {"direct", "", std::nullopt, tcp_server.text(), "tcp"},
      {"through the proxy", "N", "ftp://proxyhost:21", tcp_server.text(), "The url is error: ftp"},
      {"websocket, proxy unread", "Y", "ftp://proxyhost:21", ws_target, "websocket"},
      {"websocket only for a lower-case Y", "y", std::nullopt, tcp_server.text(), "tcp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    allow_websocket(row.allow_websocket);
    // Set on each pass, also to nothing, because the setting of the row before would otherwise
    // still apply.
    Config::set_socks(row.proxy ? std::optional(Socks5Server{*row.proxy, "", ""}) : std::nullopt);
    // The TCP rows connect although nobody calls accept, since the listening socket queues their
    // connections.
    EXPECT_EQ(arm(row.target), row.arm);
  }
  // Just the "Y" row may reach the WebSocket server; a higher count would mean that another row
  // took that arm.
  EXPECT_EQ(ws_server.connections(), 1);
}

}  // namespace
}  // namespace qel_common::socket_client
