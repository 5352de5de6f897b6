// 64 KiB binary messages through the WebSocket stream against the framed TCP stream moving the
// same payloads over loopback, measured in alternating bursts in one run (target: at least 0.7
// times the throughput, so at most 1.43 times the time). Each trip sends one message from the
// client and reads one back on it, so both the send and the read path of the client count; the
// server ends are the WebSocket library's own stream and a second `FramedStream`.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/ratios.h"
#include "bench/timed_run.h"
#include "libs/qel_common/src/tcp/framed_stream.h"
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
using ServerWs = beast::websocket::stream<tcp::socket>;

constexpr size_t MESSAGE = 64 * 1024;
constexpr int BURST = 16;
constexpr uint64_t CONNECT_MS = 5000;

class TcpPair {
 public:
  TcpPair() {
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket client(io_);
    client.connect(acceptor.local_endpoint());
    tcp::socket server = acceptor.accept();
    client.set_option(tcp::no_delay(true));
    server.set_option(tcp::no_delay(true));
    const auto client_address = client.local_endpoint();
    const auto server_address = server.local_endpoint();
    client_.emplace(qel_common::tcp::make_transport(std::move(client)), client_address);
    server_.emplace(qel_common::tcp::make_transport(std::move(server)), server_address);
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
  std::optional<FramedStream> client_;
  std::optional<FramedStream> server_;
};

class WsPair {
 public:
  WsPair() {
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::string url = "ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
    bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      auto accepting = [&]() -> asio::awaitable<void> {
        server_.emplace(co_await acceptor.async_accept(asio::use_awaitable));
        co_await server_->async_accept(asio::use_awaitable);
      };
      auto connected = co_await (WsFramedStream::new_(url, CONNECT_MS) && accepting());
      if (!connected) std::abort();
      client_.emplace(std::move(*connected));
    });
    // The client leaves Nagle's algorithm on, as the system's WebSocket connections do; the
    // server end turns it off so that only the client's side of that choice is measured.
    beast::get_lowest_layer(*server_).set_option(tcp::no_delay(true));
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
  std::optional<ServerWs> server_;
  std::optional<WsFramedStream> client_;
  beast::flat_buffer buffer_;
};

double per_message_ns(Clock::duration time, double messages) {
  return std::chrono::duration<double, std::nano>(time).count() / messages;
}

// Counters: nanoseconds per message each way on each side.
void BM_BulkBursts(benchmark::State& state) {
  TcpPair tcp_pair;
  WsPair ws_pair;
  const Bytes payload(MESSAGE, 0x5A);
  Clock::duration tcp_time{};
  Clock::duration ws_time{};
  for (auto _ : state) {
    tcp_time += tcp_pair.burst(payload);
    ws_time += ws_pair.burst(payload);
  }
  const double messages = static_cast<double>(state.iterations()) * BURST * 2;
  state.counters["tcp_ns"] = per_message_ns(tcp_time, messages);
  state.counters["ws_ns"] = per_message_ns(ws_time, messages);
}
BENCHMARK(BM_BulkBursts);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"BM_BulkBursts.ws_ns", "BM_BulkBursts.tcp_ns", 1.43}});
}
