/*
 * Checks the byte level of the local channel over a real socketpair: frame order, the end of the
 * stream, cut or oversized frames, time limits, and sends that fail or are abandoned. The fixture
 * frames our end and leaves the peer's raw; tests write prepared bytes into it, close it, or move
 * it into a second framed socket to read back what we sent. Everything runs on one thread and one
 * event loop, which advances only while a helper or the test runs it. Coroutines spawned
 * beforehand therefore start at that moment and interleave with the awaited one.
 */
#include "src/ipc/transport/framed_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <string>
#include <vector>

#include "libs/qel_common/src/testing/run_coroutine.h"

namespace libtessavar::ipc {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using qel_common::bytes_codec::EndOfStream;
using qel_common::bytes_codec::FrameOutcome;
using qel_common::testing::run_coroutine;
using Bytes = std::vector<uint8_t>;

// Handed to `next_frame` as its `take`. It copies the payload into a string because the frame is a
// view of the read buffer that is valid only during this call.
std::string describe(const FrameOutcome& outcome) {
  if (const auto* frame = std::get_if<std::span<const uint8_t>>(&outcome)) {
    return std::string(frame->begin(), frame->end());
  }
  if (std::holds_alternative<EndOfStream>(outcome)) return "<end>";
  return "<error: " + std::get<qel_common::Error>(outcome).message() + ">";
}

// A view, not a copy: `text` must outlive every use of the result, including a send that is still
// waiting.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The complete wire form, header included, for tests that write it raw, in halves or with its end
// missing.
Bytes frame_of(const std::string& payload) {
  qel_common::ByteBuffer out;
  if (!qel_common::bytes_codec::BytesCodec::encode(bytes_of(payload), out)) std::abort();
  return Bytes(out.bytes().begin(), out.bytes().end());
}

// Our framed end of a socketpair, and the peer's raw end that the test writes and reads.
class FramedSocketTest : public ::testing::Test {
 protected:
  FramedSocketTest() {
    LocalSocket ours(io_);
    asio::local::connect_pair(ours, peer_);
    framed_.emplace(std::move(ours));
  }

  // The limit becomes a fixed point in time here, before the read starts. Without one, a read for
  // which nothing arrives waits forever and hangs the test.
  std::string next(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    std::optional<FramedSocket<LocalSocket>::Deadline> deadline;
    if (limit) deadline = std::chrono::steady_clock::now() + *limit;
    return run_coroutine(io_, framed_->next_frame(deadline, describe));
  }
  // The send only views `payload`, which is enough because `run_coroutine` returns after the send
  // has finished.
  qel_common::Result<void> send(const std::string& payload) {
    return run_coroutine(io_, framed_->send_frame(bytes_of(payload)));
  }
  // A blocking write on the loop's own thread: keep it small enough for the socket's buffer, since
  // our end cannot read until it returns.
  void peer_writes(const Bytes& bytes) { asio::write(peer_, asio::buffer(bytes)); }
  // What our side sent, read back as frames by a framed reader of the peer's end.
  std::string peer_reads(FramedSocket<LocalSocket>& peer_framed) {
    return run_coroutine(io_, peer_framed.next_frame(std::nullopt, describe));
  }

  // The loop comes first so that it is destroyed after the sockets that use it. `framed_` is
  // optional because it needs a connected socket to be built from, and so that a test can close
  // our end with `reset()`.
  asio::io_context io_{1};
  LocalSocket peer_{io_};
  std::optional<FramedSocket<LocalSocket>> framed_;
};

TEST_F(FramedSocketTest, FramesSentBackToBack_ArriveInOrderThenCleanEnd) {
  FramedSocket<LocalSocket> peer(std::move(peer_));
  ASSERT_TRUE(send("first"));
  ASSERT_TRUE(send(""));
  // Nothing reads during this send, so the frame has to fit in the kernel's socket buffers; a much
  // larger one would leave the send waiting for good.
  ASSERT_TRUE(send(std::string(100'000, 'x')));
  EXPECT_EQ(peer_reads(peer), "first");
  // A frame without payload is a frame, told apart from "<end>".
  EXPECT_EQ(peer_reads(peer), "");
  EXPECT_EQ(peer_reads(peer), std::string(100'000, 'x'));
  framed_.reset();
  EXPECT_EQ(peer_reads(peer), "<end>");
  // The end is not used up by reading it: a further read gives it again.
  EXPECT_EQ(peer_reads(peer), "<end>");
}

TEST_F(FramedSocketTest, WhatThePeerSendsThenCloses) {
  struct Case {
    std::string name;
    Bytes written;
    std::vector<std::string> outcomes;
  };
  Bytes cut = frame_of("whole");
  // The header announces the five bytes of "whole", but only four follow.
  cut.resize(cut.size() - 1);
  Bytes frame_then_cut = frame_of("one");
  frame_then_cut.push_back(0x02);  // the first byte of a three-byte header
  const Case cases[] = {
      {"one frame", frame_of("only"), {"only", "<end>"}},
      {"cut inside a payload", cut, {"<error: bytes remaining on stream>", "<end>"}},
      {"frame then cut header", frame_then_cut, {"one", "<error: bytes remaining on stream>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case closes its peer, so each needs a pair of its own; the fixture's sockets stay
    // unused here.
    LocalSocket ours(io_);
    LocalSocket peer(io_);
    asio::local::connect_pair(ours, peer);
    FramedSocket<LocalSocket> framed(std::move(ours));
    asio::write(peer, asio::buffer(c.written));
    // Closing before the first read loses nothing: the kernel still delivers the bytes written
    // earlier, and then the end.
    peer.close();
    for (const auto& expected : c.outcomes) {
      EXPECT_EQ(run_coroutine(io_, framed.next_frame(std::nullopt, describe)), expected);
    }
  }
}

TEST_F(FramedSocketTest, TooBigHeader_FailsWithoutWaitingForPayload) {
  peer_writes({0x07, 0x00, 0x00, 0x08});  // 33,554,433 bytes announced; the peer stays open
  EXPECT_EQ(next(), "<error: Too big packet>");
  // The peer has not closed. A failed header leaves no way to find the next frame, so the reader
  // itself reports the end from here on.
  EXPECT_EQ(next(), "<end>");
}

TEST_F(FramedSocketTest, ZeroLimit_GivesAWaitingFrameOrTimesOut) {
  EXPECT_EQ(next(0ms), "<error: deadline has elapsed>");
  peer_writes(frame_of("ready"));
  // The limit has passed by the time of the read, but a frame that is already there takes
  // precedence over it.
  EXPECT_EQ(next(0ms), "ready");
}

TEST_F(FramedSocketTest, TimeoutBetweenTwoHalves_LosesNoByte) {
  const Bytes frame = frame_of(std::string(300, 'h'));
  // The frame is longer than its 300-byte payload, so this half holds the header and part of the
  // payload: the reader has begun a frame when the limit expires.
  const size_t half = frame.size() / 2;
  peer_writes(Bytes(frame.begin(), frame.begin() + half));
  // Taken before `next` works out its deadline, so the time measured can't come out below 50 ms
  // through rounding of the order of steps.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(next(50ms), "<error: deadline has elapsed>");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  peer_writes(Bytes(frame.begin() + half, frame.end()));
  EXPECT_EQ(next(), std::string(300, 'h'));
}

TEST_F(FramedSocketTest, FrameArrivingWhileWaitingWithALimit_IsGiven) {
  // Only queued here; it starts when `next` below runs the loop, so the frame is written about 20
  // ms into the wait. The arriving bytes, not the 5-second limit, must end that wait.
  asio::co_spawn(
      io_,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer pause(io_, 20ms);
        co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        peer_writes(frame_of("late"));
      },
      [](std::exception_ptr) {});
  EXPECT_EQ(next(5000ms), "late");
}

TEST_F(FramedSocketTest, PeerGoneWithUnreadBytes_ReadGivesTheSystemErrorThenEnd) {
  ASSERT_TRUE(send("never read"));
  peer_.close();  // unread data makes the kernel reset our end
  // The expected text is taken from the standard library rather than spelled out, as the wording
  // belongs to the system.
  EXPECT_EQ(next(), "<error: " + std::make_error_code(std::errc::connection_reset).message() + ">");
  EXPECT_EQ(next(), "<end>");
}

TEST_F(FramedSocketTest, SendToAClosedPeer_IsTheSystemErrorNotASignal) {
  peer_.close();
  // Writing to a closed socket raises SIGPIPE by default, which would end the whole test process;
  // getting as far as the checks below is part of the test.
  const auto sent = send("anyone?");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().os_error(), std::errc::broken_pipe);
}

// A frame whose payload is written in place arrives as one sent whole, whatever came before.
TEST_F(FramedSocketTest, FramesWrittenInPlace_ArriveAsWritten) {
  const std::vector<std::string> payloads = {"", "short", std::string(100'000, 'w'), "last"};
  FramedSocket<LocalSocket> peer(std::move(peer_));
  std::vector<std::string> received;
  // The reader is spawned before the sender and shares its loop, so the 100,000-byte frame can
  // drain while it is being sent.
  asio::co_spawn(
      io_,
      [&]() -> asio::awaitable<void> {
        for (size_t i = 0; i < payloads.size(); ++i) {
          received.push_back(co_await peer.next_frame({}, describe));
        }
      },
      [](std::exception_ptr) {});
  std::vector<bool> sent;
  asio::co_spawn(
      io_,
      [&]() -> asio::awaitable<void> {
        for (const std::string& payload : payloads) {
          const auto result = co_await framed_->send_written_frame(
              [&](qel_common::ByteBuffer& out) { out.append(bytes_of(payload)); });
          sent.push_back(result.has_value());
        }
      },
      [](std::exception_ptr) {});
  // Returns once both coroutines have ended; a frame that failed to arrive would keep the reader,
  // and so this call, waiting. `restart` then clears the stopped state so that the loop can be run
  // again.
  io_.run();
  io_.restart();
  EXPECT_EQ(sent, std::vector<bool>(payloads.size(), true));
  EXPECT_EQ(received, payloads);
}

TEST_F(FramedSocketTest, AbandonedSend_ItsBytesGoOutAheadOfTheNextFrame) {
  using asio::experimental::awaitable_operators::operator||;
  // A send buffer far smaller than the 1 MiB frame makes sure that the send has to wait for a
  // reader.
  const int small = 4096;
  ::setsockopt(framed_->stream().native_handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  const std::string big(1 << 20, 'B');
  // The peer reads nothing yet, so the big frame cannot go out before the timer ends the send.
  const auto raced = run_coroutine(io_, [&]() -> asio::awaitable<bool> {
    asio::steady_timer timer(io_, 50ms);
    // `||` cancels whichever side is still running when the other finishes. Index 1 means that the
    // timer won and the send was abandoned, with part of the frame already in the socket and the
    // rest in the write buffer.
    const auto first = co_await (framed_->send_frame(bytes_of(big)) ||
                                 timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    co_return first.index() == 1;
  }());
  ASSERT_TRUE(raced) << "the send was expected to wait for the peer";

  FramedSocket<LocalSocket> peer(std::move(peer_));
  std::vector<std::string> received;
  // Starts reading only when the loop runs below; without it, the sends that follow could not get
  // past the bytes left over.
  asio::co_spawn(
      io_,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) received.push_back(co_await peer.next_frame({}, describe));
      },
      [](std::exception_ptr) {});
  // With that much left, a payload written in place waits aside for it as a copied one does.
  const std::string after = "after";
  const std::string then = "then";
  EXPECT_TRUE(run_coroutine(io_, [&]() -> asio::awaitable<bool> {
    const auto first = co_await framed_->send_written_frame(
        [&](qel_common::ByteBuffer& out) { out.append(bytes_of(after)); });
    const auto second = co_await framed_->send_frame(bytes_of(then));
    co_return first.has_value() && second.has_value();
  }()));
  // The sends can finish while the last frames are still in the socket; this lets the reader
  // collect them.
  io_.run();
  io_.restart();
  // The rest of the big frame must come first: its header has already gone out, so any other bytes
  // sent now would be read as part of its payload.
  EXPECT_EQ(received, (std::vector<std::string>{big, "after", "then"}));
}

}  // namespace
}  // namespace libtessavar::ipc
