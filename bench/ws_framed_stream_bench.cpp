// 64 KiB binary messages through the WebSocket stream against the framed TCP stream moving the
// same payloads over loopback, plain and both over TLS, measured in alternating bursts in one
// run (target: at least 0.7 times the throughput, so at most 1.43 times the time). Each trip
// sends one message from the client and reads one back on it, so both the send and the read
// path of the client count; the server ends are the WebSocket library's own stream and a
// second `FramedStream`.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>

#include "bench/ratios.h"
#include "bench/timed_run.h"
#include "libs/qel_common/src/config/testing/temp_home.h"
#include "libs/qel_common/src/tcp/framed_stream.h"
#include "libs/qel_common/src/tls/testing/test_ca.h"
#include "libs/qel_common/src/tls/testing/trust_store.h"
#include "libs/qel_common/src/websocket/ws_framed_stream.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using asio::experimental::awaitable_operators::operator&&;
using qel_common::tcp::Bytes;
using qel_common::tcp::FramedStream;
using qel_common::websocket::WsFramedStream;
using Clock = std::chrono::steady_clock;

constexpr size_t MESSAGE = 64 * 1024;
constexpr int BURST = 16;
constexpr uint64_t CONNECT_MS = 5000;

// Two framed TCP streams, over TLS when a credential is given (as through an HTTPS proxy).
class TcpPair {
 public:
  explicit TcpPair(const qel_common::tls::testing::Credential* tls = nullptr)
      : client_tls_(asio::ssl::context::tls_client), server_tls_(asio::ssl::context::tls_server) {
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket client(io_);
    client.connect(acceptor.local_endpoint());
    tcp::socket server = acceptor.accept();
    client.set_option(tcp::no_delay(true));
    server.set_option(tcp::no_delay(true));
    const auto client_address = client.local_endpoint();
    const auto server_address = server.local_endpoint();
    if (!tls) {
      client_.emplace(qel_common::tcp::make_transport(std::move(client)), client_address);
      server_.emplace(qel_common::tcp::make_transport(std::move(server)), server_address);
      return;
    }
    server_tls_.use_certificate_chain(asio::buffer(tls->certificate_pem));
    server_tls_.use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
    asio::ssl::stream<tcp::socket> secure_client(std::move(client), client_tls_);
    asio::ssl::stream<tcp::socket> secure_server(std::move(server), server_tls_);
    bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      co_await (
          secure_client.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable) &&
          secure_server.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable));
    });
    client_.emplace(qel_common::tcp::make_transport(std::move(secure_client)), client_address);
    server_.emplace(qel_common::tcp::make_transport(std::move(secure_server)), server_address);
  }

  Clock::duration burst(const Bytes& payload) {
    return bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < BURST; ++i) {
        auto [sent, received] = co_await (client_->send_raw(payload) && server_->next());
        if (!sent || !received || !*received) std::abort();
        auto [echoed, back] = co_await (server_->send_raw(payload) && client_->next());
        if (!echoed || !back || !*back) std::abort();
        benchmark::DoNotOptimize((*back)->data());
      }
    });
  }

 private:
  asio::io_context io_{1};
  asio::ssl::context client_tls_;  // the baseline verifies nothing
  asio::ssl::context server_tls_;
  std::optional<FramedStream> client_;
  std::optional<FramedStream> server_;
};

// The server end of a WebSocket pair: Beast's own stream, plain or over TLS.
using PlainServer = beast::websocket::stream<tcp::socket>;
using TlsServer = beast::websocket::stream<asio::ssl::stream<tcp::socket>>;

template <typename ServerWs>
class WsPair {
 public:
  explicit WsPair(const qel_common::tls::testing::Credential& credential)
      : tls_(asio::ssl::context::tls_server) {
    constexpr bool secure = std::is_same_v<ServerWs, TlsServer>;
    tls_.use_certificate_chain(asio::buffer(credential.certificate_pem));
    tls_.use_private_key(asio::buffer(credential.key_pem), asio::ssl::context::pem);
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::string url =
        fmt::format("{}://localhost:{}", secure ? "wss" : "ws", acceptor.local_endpoint().port());
    bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      auto accepting = [&]() -> asio::awaitable<void> {
        tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
        // The server end turns Nagle's algorithm off, so that only the client's side counts.
        socket.set_option(tcp::no_delay(true));
        if constexpr (secure) {
          server_.emplace(std::move(socket), tls_);
          co_await server_->next_layer().async_handshake(asio::ssl::stream_base::server,
                                                         asio::use_awaitable);
        } else {
          server_.emplace(std::move(socket));
        }
        co_await server_->async_accept(asio::use_awaitable);
      };
      auto connected = co_await (WsFramedStream::new_(url, CONNECT_MS) && accepting());
      if (!connected) std::abort();
      client_.emplace(std::move(*connected));
    });
    server_->binary(true);
    server_->auto_fragment(false);
  }

  Clock::duration burst(const Bytes& payload) {
    return bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < BURST; ++i) {
        buffer_.clear();
        auto [sent, read] = co_await (client_->send_raw(payload) &&
                                      server_->async_read(buffer_, asio::use_awaitable));
        if (!sent || read != payload.size()) std::abort();
        auto [written, back] = co_await (
            server_->async_write(asio::buffer(payload), asio::use_awaitable) && client_->next());
        if (written != payload.size() || !back || !*back) std::abort();
        benchmark::DoNotOptimize((*back)->data());
      }
    });
  }

 private:
  asio::io_context io_{1};
  asio::ssl::context tls_;
  std::optional<ServerWs> server_;
  std::optional<WsFramedStream> client_;
  beast::flat_buffer buffer_;
};

double per_message_ns(Clock::duration time, double messages) {
  return std::chrono::duration<double, std::nano>(time).count() / messages;
}

// Counters: nanoseconds per message each way on each side. The client trusts a test
// certificate authority for the TLS pair and keeps its configuration in a temporary home.
void BM_BulkBursts(benchmark::State& state) {
  const qel_common::config::testing::TempHome home;
  const qel_common::tls::testing::TestCa ca;
  const qel_common::tls::testing::TrustStore trust(ca.certificate_pem());
  const auto credential = ca.issue({.dns_names = {"localhost"}});
  TcpPair tcp_pair;
  TcpPair tls_pair(&credential);
  WsPair<PlainServer> ws_pair(credential);
  WsPair<TlsServer> wss_pair(credential);
  const Bytes payload(MESSAGE, 0x5A);
  Clock::duration tcp_time{};
  Clock::duration tls_time{};
  Clock::duration ws_time{};
  Clock::duration wss_time{};
  for (auto _ : state) {
    tcp_time += tcp_pair.burst(payload);
    ws_time += ws_pair.burst(payload);
    tls_time += tls_pair.burst(payload);
    wss_time += wss_pair.burst(payload);
  }
  const double messages = static_cast<double>(state.iterations()) * BURST * 2;
  state.counters["tcp_ns"] = per_message_ns(tcp_time, messages);
  state.counters["tls_ns"] = per_message_ns(tls_time, messages);
  state.counters["ws_ns"] = per_message_ns(ws_time, messages);
  state.counters["wss_ns"] = per_message_ns(wss_time, messages);
}
BENCHMARK(BM_BulkBursts);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"BM_BulkBursts.ws_ns", "BM_BulkBursts.tcp_ns", 1.43},
                                 {"BM_BulkBursts.wss_ns", "BM_BulkBursts.tls_ns", 1.43}});
}
