/*
 * Checks over a real socketpair what the connection makes of its frames: a message, a frame
 * dropped as unreadable, or an error that ends the stream. The fixture keeps the far end as a raw
 * socket, so a test either writes bytes of its choosing there or moves that end into a second
 * connection. Both ends share one event loop on the test's thread, driven through `run_coroutine`,
 * so a step that needs the other side to act meanwhile must spawn that side first. Results are
 * compared as the text `describe` makes of them.
 */
#include "src/ipc/transport/connection.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <string>
#include <vector>

#include "libs/qel_common/src/testing/run_coroutine.h"

namespace libtessavar::ipc {
namespace {

namespace asio = boost::asio;
using qel_common::testing::run_coroutine;
using Bytes = std::vector<uint8_t>;

// Header and payload as `BytesCodec` puts them on the wire, so a test can split or shorten them.
// Aborts on failure, as gtest's ASSERT macros need a function that returns void.
Bytes frame_of(std::string_view payload) {
  qel_common::ByteBuffer out;
  if (!qel_common::bytes_codec::BytesCodec::encode(
          {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, out)) {
    std::abort();
  }
  return Bytes(out.bytes().begin(), out.bytes().end());
}

// What a read gave, as text: the message's JSON, "<none>" or "<error: text>".
std::string describe(const NextMessage& next) {
  // The result is tested before the optional inside it: after a failed read there is no optional
  // to look at.
  if (!next) return "<error: " + next.error().message() + ">";
  if (!*next) return "<none>";
  return to_json(**next);
}

// Our connection over one end of a socketpair; the test writes raw bytes into the other.
class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    LocalSocket ours(io_);
    asio::local::connect_pair(ours, peer_);
    connection_.emplace(std::move(ours));
  }

  std::string next() { return describe(run_coroutine(io_, connection_->next())); }
  std::string next_timeout(uint64_t ms) {
    return describe(run_coroutine(io_, connection_->next_timeout(ms)));
  }
  // Blocks the test's only thread, so the bytes must fit in the kernel's socket buffer; nothing
  // can read them meanwhile.
  void peer_writes(const Bytes& bytes) { asio::write(peer_, asio::buffer(bytes)); }

  // Declared first, hence destroyed last: both sockets below are bound to this loop.
  asio::io_context io_{1};
  LocalSocket peer_{io_};
  std::optional<Connection> connection_;
};

TEST_F(ConnectionTest, MessagesBothWays_InOrderThenResetByThePeer) {
  Connection peer(std::move(peer_));
  const Data hello = data::ChatMessage{"hello"};
  const Data close = data::Close{};
  const Data test = data::Test{};
  ASSERT_TRUE(run_coroutine(io_, peer.send(hello)));
  ASSERT_TRUE(run_coroutine(io_, peer.send(close)));
  // Both messages were sent before this first read, so one socket read may bring in two frames;
  // each call must still give just one.
  EXPECT_EQ(next(), R"({"t":"ChatMessage","c":{"text":"hello"}})");
  EXPECT_EQ(next(), R"({"t":"Close"})");
  ASSERT_TRUE(run_coroutine(io_, connection_->send(test)));
  EXPECT_EQ(describe(run_coroutine(io_, peer.next())), R"({"t":"Test"})");
  { Connection gone = std::move(peer); }
  EXPECT_EQ(next(), "<error: reset by the peer>");
  EXPECT_EQ(next(), "<error: reset by the peer>");
}

// Each send writes its text into the buffer the previous one left (or released, when it grew
// past an ordinary message): nothing of an earlier text may reach a later frame.
TEST_F(ConnectionTest, ShortAndLongMessagesInTurn_EachArrivesAsSent) {
  Connection peer(std::move(peer_));
  // Shorter texts follow longer ones: with 5 after 20'000, leftover bytes would show. Each send
  // finishes before its read starts, so every length must also fit in the socket's buffers.
  const size_t lengths[] = {600, 20'000, 5, 9'000, 0, 3'000};
  for (const size_t length : lengths) {
    SCOPED_TRACE(length);
    const Data message = data::ChatMessage{std::string(length, 'm')};
    ASSERT_TRUE(run_coroutine(io_, connection_->send(message)));
    EXPECT_EQ(describe(run_coroutine(io_, peer.next())), to_json(message));
  }
}

TEST_F(ConnectionTest, UnreadableFrames_GiveNoMessageAndTheNextFrameStillReads) {
  // In turn: bytes that are not UTF-8, an empty frame, an unknown kind, JSON cut short, and JSON
  // that is no object. The empty one still counts as a frame and must not be taken for the end of
  // the stream.
  const std::string unreadable[] = {"\xff\xfe", "", "{\"t\":\"NoSuchKind\"}", "[1,2", "null"};
  for (const auto& payload : unreadable) peer_writes(frame_of(payload));
  peer_writes(frame_of(R"({"t":"Test"})"));
  for (const auto& payload : unreadable) {
    SCOPED_TRACE(::testing::PrintToString(payload));
    EXPECT_EQ(next(), "<none>");
  }
  EXPECT_EQ(next(), R"({"t":"Test"})");
}

TEST_F(ConnectionTest, ReadErrors_AreGivenThenResetByThePeer) {
  peer_writes({0x07, 0x00, 0x00, 0x08});
  EXPECT_EQ(next(), "<error: Too big packet>");
  // The peer is still open here, so this result comes from the reader having stopped at the error,
  // not from the socket.
  EXPECT_EQ(next(), "<error: reset by the peer>");
}

TEST_F(ConnectionTest, CutOffStream_IsBytesRemainingThenResetByThePeer) {
  Bytes cut = frame_of(R"({"t":"Test"})");
  // The header still announces 12 bytes of JSON, but only 11 arrive before the close.
  cut.pop_back();
  peer_writes(cut);
  peer_.close();
  EXPECT_EQ(next(), "<error: bytes remaining on stream>");
  EXPECT_EQ(next(), "<error: reset by the peer>");
}

TEST_F(ConnectionTest, NextTimeout_ZeroLimit) {
  EXPECT_EQ(next_timeout(0), "<error: deadline has elapsed>");
  peer_writes(frame_of(R"({"t":"Test"})"));
  // A frame already waiting in the socket is given even though a zero limit has passed by the time
  // of the read.
  EXPECT_EQ(next_timeout(0), R"({"t":"Test"})");
}

TEST_F(ConnectionTest, NextTimeout_ExpiringBetweenTwoHalves_LaterNextGivesTheWholeMessage) {
  const Bytes frame = frame_of(R"({"t":"ChatMessage","c":{"text":"split in two"}})");
  // Ten bytes are fewer than the 47 of the JSON alone, so no frame can be complete when the limit
  // expires.
  peer_writes(Bytes(frame.begin(), frame.begin() + 10));
  EXPECT_EQ(next_timeout(30), "<error: deadline has elapsed>");
  peer_writes(Bytes(frame.begin() + 10, frame.end()));
  EXPECT_EQ(next(), R"({"t":"ChatMessage","c":{"text":"split in two"}})");
}

TEST_F(ConnectionTest, MessageAbove32MiB_IsSentButRefusedByTheReceiver) {
  Connection receiver(std::move(peer_));
  std::string outcome;
  // The receiver has to run alongside the send: 33 MiB do not fit in the socket's buffers, so the
  // send waits until someone reads.
  asio::co_spawn(
      io_,
      [&]() -> asio::awaitable<void> {
        outcome = describe(co_await receiver.next());
        // Drain the rest, as a peer that stays connected would, so the send can finish.
        std::vector<uint8_t> sink(1 << 16);
        for (;;) {
          const auto [ec, n] = co_await receiver.stream().async_read_some(
              asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
          if (ec) co_return;
        }
      },
      asio::detached);
  // 33 << 20 is 34,603,008 bytes of text: over the receiver's 32 MiB limit, yet far below the 2^30
  // at which the sender itself refuses.
  const Data huge = data::ChatMessage{std::string(33 << 20, 'x')};
  // The coroutine uses the captures of a temporary lambda, which lives until this whole statement
  // ends; `run_coroutine` must therefore stay in the same statement as the lambda's call.
  const auto sent = run_coroutine(io_, [&]() -> asio::awaitable<qel_common::Result<void>> {
    auto result = co_await connection_->send(huge);
    connection_.reset();  // ends the drain
    co_return result;
  }());
  EXPECT_TRUE(sent);
  EXPECT_EQ(outcome, "<error: Too big packet>");
}

}  // namespace
}  // namespace libtessavar::ipc
