#include "libs/qel_common/src/tcp/frame_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common::tcp {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using qel_common::testing::bytes_of;
using qel_common::testing::framed;
using qel_common::testing::LoopbackListener;
using qel_common::testing::read_ids_until;
using qel_common::testing::run_coroutine;
using qel_common::testing::write_all;

// A socket seen as a stream that cannot be asked without an operation of its own (as a TLS
// stream cannot): the driver keeps its reads and writes pending instead of waiting for
// readiness.
class OperationsOnly final : public Transport {
 public:
  explicit OperationsOnly(tcp::socket socket) : socket_(std::move(socket)) {}
  asio::any_io_executor get_executor() override { return socket_.get_executor(); }
  // `asio::buffer` copies nothing, so the memory behind `into` must stay in place until `done`
  // runs; the driver's handler sees to that by holding the `Io` that owns the buffer.
  void async_read_some(std::span<uint8_t> into, Handler done) override {
    socket_.async_read_some(asio::buffer(into.data(), into.size()), std::move(done));
  }
  void async_write_some(std::span<const uint8_t> from, Handler done) override {
    socket_.async_write_some(asio::buffer(from.data(), from.size()), std::move(done));
  }
  // The overload taking an error code does not throw, which matters because the driver also closes
  // its transport from its destructor.
  void close() override {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  tcp::socket socket_;
};

struct Kind {
  std::string name;
  std::function<std::unique_ptr<Transport>(tcp::socket)> wrap;
};

const Kind KINDS[] = {
    {"waits for readiness", [](tcp::socket s) { return make_transport(std::move(s)); }},
    {"keeps operations pending",
     [](tcp::socket s) -> std::unique_ptr<Transport> {
       return std::make_unique<OperationsOnly>(std::move(s));
     }},
};

struct Pair {
  FrameDriver driver;
  tcp::socket server;
};

// Connecting before accepting works within one task because the system completes the handshake
// into the listener's backlog, without waiting for `accept`.
awaitable<Pair> connect(LoopbackListener& listener, const Kind& kind) {
  tcp::socket client(co_await asio::this_coro::executor);
  co_await client.async_connect(listener.address(), asio::use_awaitable);
  auto server = co_await listener.accept();
  co_return Pair{FrameDriver(kind.wrap(std::move(client))), std::move(server)};
}

std::string describe(const std::optional<bytes_codec::FrameOutcome>& outcome) {
  if (!outcome) return "timed out";
  if (const auto* frame = std::get_if<std::span<const uint8_t>>(&*outcome)) {
    return std::string(frame->begin(), frame->end());
  }
  if (std::holds_alternative<bytes_codec::EndOfStream>(*outcome)) return "end";
  return "error: " + std::get<Error>(*outcome).message();
}

// `poll` comes first because `wait_next` starts by waiting: called with a frame already buffered,
// it could sit there until more bytes arrived.
awaitable<std::string> next(FrameDriver& driver, std::optional<FrameDriver::Deadline> deadline) {
  auto outcome = driver.poll();
  if (!outcome) outcome = co_await driver.wait_next(deadline);
  co_return describe(outcome);
}

FrameDriver::Deadline soon() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
}

TEST(FrameDriver, ReadCutByItsDeadline_LosesNoByteEitherWay) {
  for (const Kind& kind : KINDS) {
    SCOPED_TRACE(kind.name);
    asio::io_context io;
    LoopbackListener listener(io);
    const auto seen = run_coroutine(io, [&]() -> awaitable<std::vector<std::string>> {
      auto [driver, server] = co_await connect(listener, kind);
      const auto frame = framed(bytes_of("whole"));
      std::vector<std::string> outcomes;
      outcomes.push_back(co_await next(driver, soon()));
      co_await write_all(server, std::span(frame).first(3));
      outcomes.push_back(co_await next(driver, soon()));
      co_await write_all(server, std::span(frame).subspan(3));
      outcomes.push_back(co_await next(driver, std::nullopt));
      server.close();
      outcomes.push_back(co_await next(driver, std::nullopt));
      co_return outcomes;
    }());
    EXPECT_EQ(seen, (std::vector<std::string>{"timed out", "timed out", "whole", "end"}));
  }
}

// A peer that reads nothing fills the connection's buffers until a send runs out of time;
// every frame encoded before then goes out, whole and in order, ahead of the next one.
TEST(FrameDriver, SendCutByItsDeadline_EncodedBytesGoOutFirstEitherWay) {
  using asio::experimental::awaitable_operators::operator&&;
  constexpr size_t FRAME = 1 << 20;
  constexpr int MAX_FRAMES = 64;
  for (const Kind& kind : KINDS) {
    SCOPED_TRACE(kind.name);
    asio::io_context io;
    LoopbackListener listener(io);
    run_coroutine(io, [&]() -> awaitable<bool> {
      Pair pair = co_await connect(listener, kind);
      FrameDriver& driver = pair.driver;
      tcp::socket& server = pair.server;
      int sent = 0;
      bool expired = false;
      // The peer reads nothing here, so sends succeed only until the system's socket buffers are
      // full. MAX_FRAMES bounds the attempt to 64 MiB and keeps the fill values, 1 to 64, within a
      // byte.
      while (!expired && sent < MAX_FRAMES) {
        const std::vector<uint8_t> payload(FRAME, uint8_t(sent + 1));
        // Every earlier send succeeded and so left nothing unsent, which keeps this one below
        // BACK_PRESSURE_BOUNDARY: its frame is encoded before the flush can run out of time.
        const auto done = co_await driver.send_frame(payload, soon());
        ++sent;
        if (!done) {
          EXPECT_EQ(done.error().message(), "deadline has elapsed");
          expired = true;
        }
      }
      EXPECT_TRUE(expired);

      const auto marker = bytes_of("end");
      auto send_marker = [&]() -> awaitable<bool> {
        const auto done = co_await driver.send_frame(marker, std::nullopt);
        co_return static_cast<bool>(done);
      };
      // Sending and reading have to run side by side: the marker has no deadline and queues behind
      // the unsent bytes, which move only once the server reads.
      const auto [marker_sent, ids] =
          co_await (send_marker() && read_ids_until(server, marker, FRAME));
      EXPECT_TRUE(marker_sent);
      EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
      EXPECT_GE(ids.size(), static_cast<size_t>(sent - 1));
      co_return true;
    }());
  }
}

}  // namespace
}  // namespace qel_common::tcp
