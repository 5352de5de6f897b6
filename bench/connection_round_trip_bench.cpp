// A request and its reply of a 600-byte frame over a socketpair, through `ConnectionTmpl`
// (message JSON written and read, framing, non-blocking socket calls) against raw write and
// read of the same bytes (target: at most 1.5 times the raw time).
//
// The ratio comes from BM_AlternatingBursts, which runs short bursts of both in turn and
// times each side apart: on a shared machine, two benchmarks run one after the other see
// different loads, which moves their ratio by more than the margin measured. The two single
// benchmarks give the absolute times. Its frames-only side is no connection: it sends the
// message's bytes through the framed socket beneath `ConnectionTmpl`, without the JSON, and its
// ratio is the floor of the connection's.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "bench/timed_run.h"
#include "src/ipc/transport/connection.h"

namespace {

namespace asio = boost::asio;
using libtessavar::ipc::Connection;
using libtessavar::ipc::Data;
using libtessavar::ipc::LocalSocket;
using Clock = std::chrono::steady_clock;

// Round trips per burst: long enough that timing a burst costs nothing, short enough that
// both sides of one pair of bursts see the same machine.
constexpr int BURST = 64;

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

// The baseline: the frame's bytes written and read back on a blocking socketpair.
class RawPair {
 public:
  RawPair() : frame_(request_frame()), received_(frame_.size()) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) std::abort();
  }
  ~RawPair() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  RawPair(const RawPair&) = delete;
  RawPair& operator=(const RawPair&) = delete;

  void round_trip() {
    write_all(fds_[0], frame_.data());
    read_exactly(fds_[1]);
    write_all(fds_[1], received_.data());
    read_exactly(fds_[0]);
  }

 private:
  void write_all(int fd, const uint8_t* bytes) {
    if (::write(fd, bytes, frame_.size()) != static_cast<ssize_t>(frame_.size())) std::abort();
  }
  void read_exactly(int fd) {
    for (size_t done = 0; done < received_.size();) {
      const ssize_t got = ::read(fd, received_.data() + done, received_.size() - done);
      if (got <= 0) std::abort();
      done += static_cast<size_t>(got);
    }
  }

  int fds_[2];
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> received_;
};

// Two connected ends of `Side` on one event loop, running the round trips of `Trips`.
template <typename Trips>
class LoopPair {
 public:
  LoopPair() {
    LocalSocket client(io_);
    LocalSocket server(io_);
    asio::local::connect_pair(client, server);
    client_.emplace(std::move(client));
    server_.emplace(std::move(server));
  }

  // One round trip per element of `iterations` (a benchmark's state or a range), run to the
  // end. Gives the time from the first trip's start to the last one's end: starting and
  // stopping the event loop around them is no part of a round trip.
  template <typename Iterations>
  Clock::duration run(Iterations& iterations) {
    return bench::timed_run(io_, [&]() -> asio::awaitable<void> {
      co_await Trips::run(iterations, *client_, *server_);
    });
  }

 private:
  asio::io_context io_{1};
  std::optional<typename Trips::Side> client_;
  std::optional<typename Trips::Side> server_;
};

// The measured side: the message sent, read, sent back and read again through `ConnectionTmpl`.
struct MessageTrips {
  using Side = Connection;
  template <typename Iterations>
  static asio::awaitable<void> run(Iterations& iterations, Side& client, Side& server) {
    for ([[maybe_unused]] auto _ : iterations) {
      if (!co_await client.send(request())) std::abort();
      auto received = co_await server.next();
      if (!received || !*received) std::abort();
      const Data reply = std::move(**received);
      if (!co_await server.send(reply)) std::abort();
      auto answered = co_await client.next();
      if (!answered || !*answered) std::abort();
      benchmark::DoNotOptimize(answered->value());
    }
  }
};

// What the connection costs without its JSON: the message's bytes through the framed socket
// beneath it, so its time over the raw one is the floor of the measured ratio.
struct FrameTrips {
  using Side = libtessavar::ipc::FramedSocket<LocalSocket>;
  template <typename Iterations>
  static asio::awaitable<void> run(Iterations& iterations, Side& client, Side& server) {
    static const std::string text = libtessavar::ipc::to_json(request());
    const std::span<const uint8_t> payload(reinterpret_cast<const uint8_t*>(text.data()),
                                           text.size());
    auto size_of = [](qel_common::bytes_codec::FrameOutcome outcome) {
      const auto* frame = std::get_if<std::span<const uint8_t>>(&outcome);
      if (frame == nullptr) std::abort();
      return frame->size();
    };
    for ([[maybe_unused]] auto _ : iterations) {
      if (!co_await client.send_frame(payload)) std::abort();
      const size_t received = co_await server.next_frame(std::nullopt, size_of);
      if (!co_await server.send_frame(payload.first(received))) std::abort();
      benchmark::DoNotOptimize(co_await client.next_frame(std::nullopt, size_of));
    }
  }
};

void BM_RawRoundTrip(benchmark::State& state) {
  RawPair raw;
  for (auto _ : state) raw.round_trip();
}
BENCHMARK(BM_RawRoundTrip);

void BM_ConnectionRoundTrip(benchmark::State& state) {
  LoopPair<MessageTrips> connections;
  connections.run(state);
}
BENCHMARK(BM_ConnectionRoundTrip);

// Counters: nanoseconds per round trip on each side.
void BM_AlternatingBursts(benchmark::State& state) {
  RawPair raw;
  LoopPair<MessageTrips> connections;
  LoopPair<FrameTrips> frames;
  Clock::duration raw_time{};
  Clock::duration connection_time{};
  Clock::duration frame_time{};
  auto burst = std::views::iota(0, BURST);
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < BURST; ++i) raw.round_trip();
    raw_time += Clock::now() - start;
    connection_time += connections.run(burst);
    frame_time += frames.run(burst);
  }
  const double trips = static_cast<double>(state.iterations()) * BURST;
  auto per_trip = [&](Clock::duration time) {
    return std::chrono::duration<double, std::nano>(time).count() / trips;
  };
  state.counters["raw_ns"] = per_trip(raw_time);
  state.counters["connection_ns"] = per_trip(connection_time);
  state.counters["frames_only_ns"] = per_trip(frame_time);
}
BENCHMARK(BM_AlternatingBursts);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {{"BM_AlternatingBursts.connection_ns", "BM_AlternatingBursts.raw_ns", 1.5},
       {"BM_AlternatingBursts.frames_only_ns", "BM_AlternatingBursts.raw_ns", 1.5}});
}
