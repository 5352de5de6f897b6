// Binary messages through the WebSocket stream against a plain Beast WebSocket client with the
// stream's own settings (1 MiB write buffer, 32 MiB message limit, no automatic fragmenting,
// Nagle's algorithm on) and against the framed TCP stream moving the same payloads over
// loopback, plain and over TLS, measured in alternating bursts in one run. The main figure is
// the stream against plain Beast (target: at most 1.15 times the time); against TCP it is
// reported only, as Beast alone costs about twice a raw socket. Each trip sends one message
// from the client and reads one back on it, the client sending on the message it last read,
// so both the send and the read path of the client count and no side copies a payload it need
// not; the server ends are the WebSocket library's own stream (the same for both WebSocket
// clients) and a second `FramedStream`, each taking a message out as its own bytes and sending
// a copy. Cases: 64 KiB messages, and 600-byte ones (a request and its reply).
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
#include <vector>

#include "bench/ratios.h"
#include "bench/timed_run.h"
#include "libs/qel_common/src/bytes_codec.h"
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

constexpr size_t BULK_MESSAGE = 64 * 1024;
constexpr size_t REQUEST = 600;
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
    if (out_.size() != payload.size()) out_ = payload;
    return bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < BURST; ++i) {
        auto [sent, received] = co_await (client_->send_raw(std::move(out_)) && server_->next());
        if (!sent || !received || !*received) std::abort();
        auto [echoed, back] = co_await (server_->send_raw(payload) && client_->next());
        if (!echoed || !back || !*back || (*back)->size() != payload.size()) std::abort();
        out_ = std::move(**back);
      }
    });
  }

 private:
  asio::io_context io_{1};
  asio::ssl::context client_tls_;  // the baseline verifies nothing
  asio::ssl::context server_tls_;
  std::optional<FramedStream> client_;
  std::optional<FramedStream> server_;
  Bytes out_;  // what the client sends next: the message it last read
};

// The server end of a WebSocket pair: Beast's own stream, plain or over TLS.
using PlainServer = beast::websocket::stream<tcp::socket>;
using TlsServer = beast::websocket::stream<asio::ssl::stream<tcp::socket>>;

// The client end measured against the stream: Beast's stream with the stream's settings.
template <typename ServerWs>
using BeastClient = std::conditional_t<std::is_same_v<ServerWs, TlsServer>, TlsServer, PlainServer>;

// `Client` is `WsFramedStream` or `BeastClient<ServerWs>`.
template <typename ServerWs, typename Client>
class WsPair {
 public:
  static constexpr bool SECURE = std::is_same_v<ServerWs, TlsServer>;
  static constexpr bool OURS = std::is_same_v<Client, WsFramedStream>;

  explicit WsPair(const qel_common::tls::testing::Credential& credential)
      : tls_(asio::ssl::context::tls_server), client_tls_(asio::ssl::context::tls_client) {
    tls_.use_certificate_chain(asio::buffer(credential.certificate_pem));
    tls_.use_private_key(asio::buffer(credential.key_pem), asio::ssl::context::pem);
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor.local_endpoint().port();
    bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      auto accepting = [&]() -> asio::awaitable<void> {
        tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
        // The server end turns Nagle's algorithm off, so that only the client's side counts.
        socket.set_option(tcp::no_delay(true));
        if constexpr (SECURE) {
          server_.emplace(std::move(socket), tls_);
          co_await server_->next_layer().async_handshake(asio::ssl::stream_base::server,
                                                         asio::use_awaitable);
        } else {
          server_.emplace(std::move(socket));
        }
        co_await server_->async_accept(asio::use_awaitable);
      };
      co_await (connecting(port) && accepting());
    });
    server_->binary(true);
    server_->auto_fragment(false);
  }

  Clock::duration burst(const Bytes& payload) {
    if (out_size_ != payload.size()) set_out(payload);
    return bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < BURST; ++i) {
        buffer_.clear();
        auto [sent, read] = co_await (send() && server_->async_read(buffer_, asio::use_awaitable));
        if (!sent || read != payload.size()) std::abort();
        // The same work as the framed server end: the message handed over as its own bytes,
        // the answer sent from a copy of the payload.
        const auto* first = static_cast<const uint8_t*>(buffer_.cdata().data());
        const Bytes received(first, first + buffer_.size());
        benchmark::DoNotOptimize(received.data());
        const Bytes answer = payload;
        auto [written, back] =
            co_await (server_->async_write(asio::buffer(answer), asio::use_awaitable) && next());
        if (written != payload.size() || back != payload.size()) std::abort();
      }
    });
  }

 private:
  asio::awaitable<void> connecting(uint16_t port) {
    if constexpr (OURS) {
      const std::string url = fmt::format("{}://localhost:{}", SECURE ? "wss" : "ws", port);
      auto connected = co_await WsFramedStream::new_(url, CONNECT_MS);
      if (!connected) std::abort();
      client_.emplace(std::move(*connected));
    } else {
      tcp::socket socket(io_);
      co_await socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                    asio::use_awaitable);
      if constexpr (SECURE) {
        client_.emplace(std::move(socket), client_tls_);  // the baseline verifies nothing
        co_await client_->next_layer().async_handshake(asio::ssl::stream_base::client,
                                                       asio::use_awaitable);
      } else {
        client_.emplace(std::move(socket));
      }
      client_->read_message_max(qel_common::bytes_codec::DEFAULT_MAX_PACKET_LENGTH);
      client_->auto_fragment(false);
      client_->binary(true);
      client_->write_buffer_bytes(1024 * 1024);
      co_await client_->async_handshake("localhost", "/", asio::use_awaitable);
    }
  }

  // The client sends the message it last read.
  void set_out(const Bytes& payload) {
    out_size_ = payload.size();
    if constexpr (OURS) {
      out_ = payload;
    } else {
      client_buffer_.clear();
      client_buffer_.commit(
          asio::buffer_copy(client_buffer_.prepare(payload.size()), asio::buffer(payload)));
    }
  }

  asio::awaitable<bool> send() {
    if constexpr (OURS) {
      co_return bool(co_await client_->send_raw(std::move(out_)));
    } else {
      co_return co_await client_->async_write(client_buffer_.data(), asio::use_awaitable) ==
          out_size_;
    }
  }

  // The size of the message read.
  asio::awaitable<size_t> next() {
    if constexpr (OURS) {
      auto back = co_await client_->next();
      if (!back || !*back) co_return 0;
      out_ = std::move(**back);
      co_return out_.size();
    } else {
      client_buffer_.clear();
      co_return co_await client_->async_read(client_buffer_, asio::use_awaitable);
    }
  }

  asio::io_context io_{1};
  asio::ssl::context tls_;
  asio::ssl::context client_tls_;
  std::optional<ServerWs> server_;
  std::optional<Client> client_;
  beast::flat_buffer buffer_;
  size_t out_size_ = 0;
  Bytes out_;                         // ours: the message to send next
  beast::flat_buffer client_buffer_;  // Beast's: the message to send next
};

double per_message_ns(Clock::duration time, double messages) {
  return std::chrono::duration<double, std::nano>(time).count() / messages;
}

// Counters: nanoseconds per message each way on each side. The client trusts a test
// certificate authority for the TLS pairs and keeps its configuration in a temporary home.
void bursts(benchmark::State& state, size_t message) {
  const qel_common::config::testing::TempHome home;
  const qel_common::tls::testing::TestCa ca;
  const qel_common::tls::testing::TrustStore trust(ca.certificate_pem());
  const auto credential = ca.issue({.dns_names = {"localhost"}});
  TcpPair tcp_pair;
  TcpPair tls_pair(&credential);
  WsPair<PlainServer, BeastClient<PlainServer>> beast_pair(credential);
  WsPair<TlsServer, BeastClient<TlsServer>> beast_tls_pair(credential);
  WsPair<PlainServer, WsFramedStream> ws_pair(credential);
  WsPair<TlsServer, WsFramedStream> wss_pair(credential);
  const Bytes payload(message, 0x5A);
  Clock::duration tcp_time{};
  Clock::duration tls_time{};
  Clock::duration beast_time{};
  Clock::duration beast_tls_time{};
  Clock::duration ws_time{};
  Clock::duration wss_time{};
  for (auto _ : state) {
    tcp_time += tcp_pair.burst(payload);
    beast_time += beast_pair.burst(payload);
    ws_time += ws_pair.burst(payload);
    tls_time += tls_pair.burst(payload);
    beast_tls_time += beast_tls_pair.burst(payload);
    wss_time += wss_pair.burst(payload);
  }
  const double messages = static_cast<double>(state.iterations()) * BURST * 2;
  state.counters["tcp_ns"] = per_message_ns(tcp_time, messages);
  state.counters["tls_ns"] = per_message_ns(tls_time, messages);
  state.counters["beast_ns"] = per_message_ns(beast_time, messages);
  state.counters["beast_tls_ns"] = per_message_ns(beast_tls_time, messages);
  state.counters["ws_ns"] = per_message_ns(ws_time, messages);
  state.counters["wss_ns"] = per_message_ns(wss_time, messages);
}

void BM_BulkBursts(benchmark::State& state) { bursts(state, BULK_MESSAGE); }
BENCHMARK(BM_BulkBursts);

void BM_RequestReplyBursts(benchmark::State& state) { bursts(state, REQUEST); }
BENCHMARK(BM_RequestReplyBursts);

}  // namespace

int main(int argc, char** argv) {
  // Reported only: Beast alone costs about twice a raw socket per message, and the encrypted
  // figures are watched rather than bounded.
  constexpr double REPORTED = 0;
  std::vector<bench::Ratio> ratios;
  for (const std::string bench : {"BM_BulkBursts", "BM_RequestReplyBursts"}) {
    ratios.push_back({bench + ".ws_ns", bench + ".beast_ns", 1.15});
    // Plain Beast over TLS waits on the peer's delayed acknowledgement once per 64 KiB message
    // (each record goes out as a write of its own, with Nagle on), so only the small messages
    // compare with it.
    if (bench == "BM_RequestReplyBursts") {
      ratios.push_back({bench + ".wss_ns", bench + ".beast_tls_ns", REPORTED});
    }
    ratios.push_back({bench + ".ws_ns", bench + ".tcp_ns", REPORTED});
    ratios.push_back({bench + ".wss_ns", bench + ".tls_ns", REPORTED});
  }
  return bench::run_with_ratios(argc, argv, ratios);
}
