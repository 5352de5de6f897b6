// A request and its reply of a 600-byte frame over a socketpair, through `ConnectionTmpl`
// (message JSON written and read, framing, non-blocking socket calls) against raw write and
// read of the same bytes (target: at most 1.5 times the raw time).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "src/ipc/connection.h"

namespace {

namespace asio = boost::asio;
using libtessavar::ipc::Connection;
using libtessavar::ipc::Data;
using libtessavar::ipc::LocalSocket;

// {"t":"ChatMessage","c":{"text":"..."}} of 600 bytes.
const Data& request() {
  static const Data message = [] {
    using libtessavar::ipc::data::ChatMessage;
    const size_t envelope = libtessavar::ipc::to_json(ChatMessage{}).size();
    return Data(ChatMessage{std::string(600 - envelope, 'r')});
  }();
  return message;
}

std::vector<uint8_t> request_frame() {
  const std::string text = libtessavar::ipc::to_json(request());
  if (text.size() != 600) std::abort();
  qel_common::ByteBuffer out;
  if (!qel_common::bytes_codec::BytesCodec::encode(
          {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, out)) {
    std::abort();
  }
  return {out.bytes().begin(), out.bytes().end()};
}

void read_exactly(int fd, uint8_t* into, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t got = ::read(fd, into + done, n - done);
    if (got <= 0) std::abort();
    done += static_cast<size_t>(got);
  }
}

void BM_RawRoundTrip(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  const auto frame = request_frame();
  std::vector<uint8_t> received(frame.size());
  for (auto _ : state) {
    if (::write(fds[0], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
      std::abort();
    }
    read_exactly(fds[1], received.data(), received.size());
    if (::write(fds[1], received.data(), received.size()) !=
        static_cast<ssize_t>(received.size())) {
      std::abort();
    }
    read_exactly(fds[0], received.data(), received.size());
  }
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_RawRoundTrip);

void BM_ConnectionRoundTrip(benchmark::State& state) {
  asio::io_context io(1);
  LocalSocket client_socket(io);
  LocalSocket server_socket(io);
  asio::local::connect_pair(client_socket, server_socket);
  Connection client(std::move(client_socket));
  Connection server(std::move(server_socket));
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (auto _ : state) {
          if (!co_await client.send(request())) std::abort();
          auto received = co_await server.next();
          if (!received || !*received) std::abort();
          const Data reply = std::move(**received);
          if (!co_await server.send(reply)) std::abort();
          auto answered = co_await client.next();
          if (!answered || !*answered) std::abort();
          benchmark::DoNotOptimize(answered->value());
        }
      },
      asio::detached);
  io.run();
}
BENCHMARK(BM_ConnectionRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv, {{"BM_ConnectionRoundTrip", "BM_RawRoundTrip", 1.5}});
}
