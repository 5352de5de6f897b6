// The framed TCP stream over loopback against the bare socket calls that move the same bytes,
// measured in alternating bursts in one run (on a shared machine, benchmarks run one after
// the other see different loads):
//  - 64 KiB frames through a plain `FramedStream` pair, one out and one back per trip, against
//    the same length-prefixed frames sent and received with bare calls from and into
//    page-aligned buffers (target: at most 1.25 times the time);
//  - 64 KiB frames through an encrypted `FramedStream`, sealed and opened, against libsodium's
//    secret box and open around a blocking write and read of the sealed frame (target: at
//    least 0.8 times the throughput, so at most 1.25 times the time);
//  - a 600-byte request and its reply through `FramedStream`, against a blocking write and
//    read of the same frames (target: at most 1.3 times the time).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bench/ratios.h"
#include "bench/timed_run.h"
#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/tcp/framed_stream.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using qel_common::tcp::Bytes;
using qel_common::tcp::Encrypt;
using qel_common::tcp::FramedStream;
using Clock = std::chrono::steady_clock;

constexpr size_t BULK_FRAME = 64 * 1024;
constexpr size_t REQUEST = 600;
constexpr int BULK_BURST = 16;
constexpr int TRIP_BURST = 64;
constexpr size_t PAGE = 4096;

Bytes framed(const Bytes& payload) {
  qel_common::ByteBuffer out;
  if (!qel_common::bytes_codec::BytesCodec::encode(payload, out)) std::abort();
  return {out.bytes().begin(), out.bytes().end()};
}

Encrypt::Key bench_key() {
  Encrypt::Key key;
  key.fill(7);
  return key;
}

// Room for a whole bulk frame in flight, so that one thread can write it and then read it.
void widen_buffers(int fd) {
  const int size = 4 << 20;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) std::abort();
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) std::abort();
  const int on = 1;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) std::abort();
}

// Two connected loopback TCP sockets on `io`.
std::pair<tcp::socket, tcp::socket> loopback_pair(asio::io_context& io) {
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  widen_buffers(client.native_handle());
  widen_buffers(server.native_handle());
  return {std::move(client), std::move(server)};
}

// The baseline: blocking writes and reads on a loopback pair.
class RawPair {
 public:
  RawPair() {
    auto [client, server] = loopback_pair(io_);
    client_ = client.release();
    server_ = server.release();
  }
  ~RawPair() {
    ::close(client_);
    ::close(server_);
  }
  RawPair(const RawPair&) = delete;
  RawPair& operator=(const RawPair&) = delete;

  // A bulk frame sealed, written, read and opened.
  void bulk(const Bytes& payload, uint64_t counter) {
    const auto nonce = Encrypt::nonce(counter);
    Bytes frame = framed(Bytes(payload.size() + crypto_secretbox_MACBYTES));
    const size_t header = frame.size() - payload.size() - crypto_secretbox_MACBYTES;
    crypto_secretbox_easy(frame.data() + header, payload.data(), payload.size(), nonce.data(),
                          key_.data());
    write_all(client_, frame);
    received_.resize(frame.size());
    read_exactly(server_, received_);
    if (crypto_secretbox_open_easy(received_.data() + header, received_.data() + header,
                                   received_.size() - header, nonce.data(), key_.data()) != 0) {
      std::abort();
    }
  }

  // A framed request written and read, then the reply back.
  void round_trip(const Bytes& frame) {
    received_.resize(frame.size());
    write_all(client_, frame);
    read_exactly(server_, received_);
    write_all(server_, received_);
    read_exactly(client_, received_);
  }

 private:
  static void write_all(int fd, const Bytes& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put <= 0) std::abort();
      done += static_cast<size_t>(put);
    }
  }
  static void read_exactly(int fd, Bytes& into) {
    for (size_t done = 0; done < into.size();) {
      const ssize_t got = ::read(fd, into.data() + done, into.size() - done);
      if (got <= 0) std::abort();
      done += static_cast<size_t>(got);
    }
  }

  asio::io_context io_;
  Encrypt::Key key_ = bench_key();
  Bytes received_;
  int client_ = -1;
  int server_ = -1;
};

// The plain baseline: each end sends a whole frame from a page-aligned buffer with one call
// where the socket takes it, and receives into a page-aligned buffer until the header and the
// payload it announces are in, as a minimal length-prefixed reader does.
class AlignedRawPair {
 public:
  explicit AlignedRawPair(const Bytes& frame)
      : sockets_(loopback_pair(io_)),
        frame_size_(frame.size()),
        out_(page_aligned(frame.size())),
        in_(page_aligned(IN_CAPACITY)) {
    std::copy(frame.begin(), frame.end(), out_.get());
  }

  // The frame out from the client and back from the server.
  void trip() {
    const int client = sockets_.first.native_handle();
    const int server = sockets_.second.native_handle();
    send_all(client);
    receive_frame(server);
    send_all(server);
    receive_frame(client);
  }

 private:
  static constexpr size_t IN_CAPACITY = 128 * 1024;
  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  using PageBuffer = std::unique_ptr<uint8_t[], Free>;

  static PageBuffer page_aligned(size_t size) {
    auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(PAGE, (size + PAGE - 1) / PAGE * PAGE));
    if (bytes == nullptr) std::abort();
    return PageBuffer(bytes);
  }

  void send_all(int fd) {
    for (size_t done = 0; done < frame_size_;) {
      const ssize_t put = ::send(fd, out_.get() + done, frame_size_ - done, 0);
      if (put <= 0) std::abort();
      done += static_cast<size_t>(put);
    }
  }
  void receive_frame(int fd) {
    size_t held = 0;
    size_t frame = 0;  // the whole frame's length once its header is in
    while (frame == 0 || held < frame) {
      const ssize_t got = ::recv(fd, in_.get() + held, IN_CAPACITY - held, 0);
      if (got <= 0) std::abort();
      held += static_cast<size_t>(got);
      const size_t header = (in_[0] & 3u) + 1;
      if (frame == 0 && held >= header) {
        uint32_t value = 0;
        for (size_t i = 0; i < header; ++i) value |= uint32_t{in_[i]} << (8 * i);
        frame = header + (value >> 2);
        if (frame > IN_CAPACITY) std::abort();
      }
    }
    benchmark::DoNotOptimize(in_.get());
  }

  asio::io_context io_;
  // Blocking sockets: only their descriptors are used.
  std::pair<tcp::socket, tcp::socket> sockets_;
  const size_t frame_size_;
  PageBuffer out_;
  PageBuffer in_;
};

// The measured side: two framed streams over a loopback pair, on one event loop.
class FramedPair {
 public:
  explicit FramedPair(bool encrypted) {
    auto [client, server] = loopback_pair(io_);
    const auto client_address = client.local_endpoint();
    const auto server_address = server.local_endpoint();
    client_.emplace(qel_common::tcp::make_transport(std::move(client)), client_address);
    server_.emplace(qel_common::tcp::make_transport(std::move(server)), server_address);
    if (encrypted) {
      client_->set_key(bench_key());
      server_->set_key(bench_key());
    }
  }

  // Runs `trips` to the end; gives the time the trips took inside the event loop.
  template <typename Trips, typename Payload>
  Clock::duration run(Trips trips, int count, Payload& payload) {
    return bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      for (int i = 0; i < count; ++i) co_await trips(*client_, *server_, payload);
    });
  }

 private:
  asio::io_context io_{1};
  std::optional<FramedStream> client_;
  std::optional<FramedStream> server_;
};

asio::awaitable<void> bulk_trip(FramedStream& client, FramedStream& server, const Bytes& payload) {
  using asio::experimental::awaitable_operators::operator&&;
  auto [sent, received] = co_await (client.send_raw(payload) && server.next());
  if (!sent || !received || !*received) std::abort();
  benchmark::DoNotOptimize((*received)->data());
}

asio::awaitable<void> request_trip(FramedStream& client, FramedStream& server,
                                   const Bytes& payload) {
  if (!co_await client.send_raw(payload)) std::abort();
  auto request = co_await server.next();
  if (!request || !*request) std::abort();
  if (!co_await server.send_raw(std::move(**request))) std::abort();
  auto reply = co_await client.next();
  if (!reply || !*reply) std::abort();
  benchmark::DoNotOptimize((*reply)->data());
}

// The client's frame goes out, the server sends back the frame it received, and the client
// keeps what came back for the next trip, so no payload is copied outside the streams.
asio::awaitable<void> plain_trip(FramedStream& client, FramedStream& server, Bytes& payload) {
  if (!co_await client.send_raw(std::move(payload))) std::abort();
  auto request = co_await server.next();
  if (!request || !*request) std::abort();
  if (!co_await server.send_raw(std::move(**request))) std::abort();
  auto reply = co_await client.next();
  if (!reply || !*reply) std::abort();
  payload = std::move(**reply);
}

double per_item_ns(Clock::duration time, double items) {
  return std::chrono::duration<double, std::nano>(time).count() / items;
}

// Counters: nanoseconds per 64 KiB frame (one way) on each side.
void BM_PlainBulkBursts(benchmark::State& state) {
  Bytes payload(BULK_FRAME, 0x5A);
  AlignedRawPair raw(framed(payload));
  FramedPair streams(false);
  Clock::duration raw_time{};
  Clock::duration framed_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < BULK_BURST; ++i) raw.trip();
    raw_time += Clock::now() - start;
    framed_time += streams.run(plain_trip, BULK_BURST, payload);
  }
  if (payload.size() != BULK_FRAME) std::abort();
  const double frames = static_cast<double>(state.iterations()) * BULK_BURST * 2;
  state.counters["raw_ns"] = per_item_ns(raw_time, frames);
  state.counters["framed_ns"] = per_item_ns(framed_time, frames);
}
BENCHMARK(BM_PlainBulkBursts);

// Counters: nanoseconds per 64 KiB frame on each side.
void BM_EncryptedBulkBursts(benchmark::State& state) {
  RawPair raw;
  FramedPair streams(true);
  const Bytes payload(BULK_FRAME, 0x5A);
  Clock::duration raw_time{};
  Clock::duration framed_time{};
  uint64_t counter = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < BULK_BURST; ++i) raw.bulk(payload, ++counter);
    raw_time += Clock::now() - start;
    framed_time += streams.run(bulk_trip, BULK_BURST, payload);
  }
  const double frames = static_cast<double>(state.iterations()) * BULK_BURST;
  state.counters["raw_ns"] = per_item_ns(raw_time, frames);
  state.counters["framed_ns"] = per_item_ns(framed_time, frames);
}
BENCHMARK(BM_EncryptedBulkBursts);

// Counters: nanoseconds per request and reply on each side.
void BM_RequestReplyBursts(benchmark::State& state) {
  RawPair raw;
  FramedPair streams(false);
  const Bytes payload(REQUEST, 0x33);
  const Bytes frame = framed(payload);
  Clock::duration raw_time{};
  Clock::duration framed_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < TRIP_BURST; ++i) raw.round_trip(frame);
    raw_time += Clock::now() - start;
    framed_time += streams.run(request_trip, TRIP_BURST, payload);
  }
  const double trips = static_cast<double>(state.iterations()) * TRIP_BURST;
  state.counters["raw_ns"] = per_item_ns(raw_time, trips);
  state.counters["framed_ns"] = per_item_ns(framed_time, trips);
}
BENCHMARK(BM_RequestReplyBursts);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {{"BM_PlainBulkBursts.framed_ns", "BM_PlainBulkBursts.raw_ns", 1.25},
       {"BM_EncryptedBulkBursts.framed_ns", "BM_EncryptedBulkBursts.raw_ns", 1.25},
       {"BM_RequestReplyBursts.framed_ns", "BM_RequestReplyBursts.raw_ns", 1.3}});
}
