/*
 * Exercises `FramedStream` against a loopback server that the tests script byte by byte. The read
 * tests write prepared frames, some cut short or oversized, and compare the outcomes as text made
 * by `describe`. The encryption tests run a second `Encrypt` with the same key as the peer, so
 * both sides' counters must advance in step. The remaining tests cover time limits, which must
 * lose no byte, and `new_`, whose name lookups are answered by a fake resolver.
 */
#include "libs/qel_common/src/tcp/framed_stream.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string>
#include <vector>

#include "libs/hostos/testing/fake_name_resolver.h"
#include "libs/qel_common/src/tcp/testing/connected.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common::tcp {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using qel_common::tcp::testing::connect_to;
using qel_common::testing::bytes_of;
using qel_common::testing::framed;
using qel_common::testing::LoopbackListener;
using qel_common::testing::read_frame;
using qel_common::testing::read_ids_until;
using qel_common::testing::run_coroutine;
using qel_common::testing::write_all;

constexpr uint64_t CONNECT_MS = 5000;

// Bytes are shown as two hex digits each, so "ab" gives "frame 6162" and an empty frame gives
// "frame " with its trailing space, which keeps it distinct from "end".
std::string describe(const Frame& frame) {
  if (!frame) return "end";
  if (!*frame) return "error: " + frame->error().message();
  return fmt::format("frame {:02x}", fmt::join(**frame, ""));
}

std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Encrypt::Key test_key() {
  Encrypt::Key key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
  return key;
}

// Sends `script` in one write and closes, then reads `reads` outcomes.
std::vector<std::string> read_script(const std::vector<uint8_t>& script, size_t reads,
                                     bool with_key = false) {
  asio::io_context io;
  LoopbackListener listener(io);
  // The coroutine reaches its captures through the lambda object, so the lambda is created, called
  // and run to its end within this one expression.
  return run_coroutine(io, [&]() -> awaitable<std::vector<std::string>> {
    auto [client, server] = co_await connect_to(listener);
    if (with_key) client.set_key(test_key());
    co_await write_all(server, script);
    // Closes only the sending side, so the client reads all of the script first and then meets the
    // end of the stream, possibly in the middle of a frame.
    server.shutdown(tcp::socket::shutdown_send);
    std::vector<std::string> seen;
    for (size_t i = 0; i < reads; ++i) {
      const Frame frame = co_await client.next();
      seen.push_back(describe(frame));
    }
    co_return seen;
  }());
}

TEST(FramedStreamNext, ScriptedServer_GivesFramesThenTheEnd) {
  struct Row {
    std::string name;
    std::vector<uint8_t> script;
    std::vector<std::string> outcomes;
  };
  // A header holds the length shifted left by two, with the low two bits of its first byte telling
  // how many more header bytes follow. Length 10 fits one byte, 0x28. Length 33,554,433 becomes
  // 0x08000004, or 0x08000007 with the low bits set, sent lowest byte first. Each row ending in an
  // error also checks that the next read gives the end.
  const std::vector<Row> rows = {
      {"nothing sent", {}, {"end", "end"}},
      {"two frames in one write",
       concat({framed(bytes_of("ab")), framed(bytes_of("c"))}),
       {"frame 6162", "frame 63", "end"}},
      {"empty frame", framed({}), {"frame ", "end"}},
      {"3 bytes of a 10-byte frame",
       {10 << 2, 1, 2, 3},
       {"error: bytes remaining on stream", "end"}},
      {"header without payload", {10 << 2}, {"error: bytes remaining on stream", "end"}},
      {"frame longer than the limit",
       {0x07, 0x00, 0x00, 0x08},  // 33,554,433 << 2 | 3
       {"error: Too big packet", "end"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_script(row.script, row.outcomes.size()), row.outcomes);
  }
}

TEST(FramedStreamNext, KeyInstalled_OpensFramesAndPassesTinyOnes) {
  Encrypt peer(test_key());
  const auto hi = peer.seal(bytes_of("hi"));
  (void)peer.seal(bytes_of("skipped"));  // counter 2 goes to the garbage frame below
  // Sealed with counter 3. It opens only if the client counted "hi" as 1, let the one-byte and
  // empty frames pass without counting them, and used up 2 on the five bytes that failed to open.
  const auto ok = peer.seal(bytes_of("ok"));
  const auto script = concat(
      {framed(hi), framed(bytes_of("x")), framed({}), framed(bytes_of("12345")), framed(ok)});
  EXPECT_EQ(read_script(script, 6, true),
            (std::vector<std::string>{"frame 6869", "frame 78", "frame ", "error: decryption error",
                                      "frame 6f6b", "end"}));
}

TEST(FramedStreamSend, KeyInstalled_SealsWithTheNextSendCounter) {
  asio::io_context io;
  LoopbackListener listener(io);
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto [client, server] = co_await connect_to(listener);
    client.set_key(test_key());
    // An empty payload is sealed like any other: it goes out as a bare tag and uses up a counter,
    // which is why the counter stands at 2 after "hello".
    const auto sent_empty = co_await client.send_raw({});
    EXPECT_TRUE(sent_empty);
    const auto sent_hello = co_await client.send_raw(bytes_of("hello"));
    EXPECT_TRUE(sent_hello);
    EXPECT_EQ(client.encrypt()->send_counter(), 2u);

    // A fresh peer starts with its counters at 0, so it has to open the frames in the order they
    // were sent.
    Encrypt peer(test_key());
    auto empty = co_await read_frame(server);
    EXPECT_EQ(empty.size(), TAG_BYTES);
    EXPECT_TRUE(peer.dec(empty));
    EXPECT_TRUE(empty.empty());
    auto hello = co_await read_frame(server);
    EXPECT_TRUE(peer.dec(hello));
    EXPECT_EQ(hello, bytes_of("hello"));
    co_return true;
  }());
}

TEST(FramedStreamNext, BytesReadBeforeFraming_AreReadFirst) {
  asio::io_context io;
  LoopbackListener listener(io);
  const auto second = framed(bytes_of("second"));
  const auto read = run_coroutine(io, [&]() -> awaitable<std::vector<std::string>> {
    tcp::socket client_socket(io);
    co_await client_socket.async_connect(listener.address(), asio::use_awaitable);
    tcp::socket server = co_await listener.accept();
    const auto local = client_socket.local_endpoint();
    // What a proxy handshake read past its answer: a whole frame and one byte of the next.
    const auto leftover = concat({framed(bytes_of("first")), {second[0]}});
    FramedStream client(make_transport(std::move(client_socket)), local, leftover);
    // The leftover held "first" whole and the header byte of "second", 6 << 2, so only the six
    // payload bytes still come over the socket. The second read succeeds only if the driver joins
    // the two sources.
    co_await write_all(server, std::span(second).subspan(1));
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) {
      const Frame frame = co_await client.next();
      seen.push_back(describe(frame));
    }
    EXPECT_EQ(client.recorded_addr(), local);
    co_return seen;
  }());
  EXPECT_EQ(read, (std::vector<std::string>{"frame 6669727374", "frame 7365636f6e64"}));
}

TEST(FramedStreamNextBefore, Expiry_LosesNoByteOfAFrameInProgress) {
  asio::io_context io;
  LoopbackListener listener(io);
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto [client, server] = co_await connect_to(listener);
    const auto frame = framed(bytes_of("whole"));
    const auto soon = [] {
      return std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    };

    const auto nothing_sent = co_await client.next_before(soon());
    // An empty outer optional means the deadline passed; the end of the stream would be a value
    // holding an empty `Frame`.
    EXPECT_FALSE(nothing_sent.has_value());
    co_await write_all(server, std::span(frame).first(3));
    const auto part_sent = co_await client.next_before(soon());
    EXPECT_FALSE(part_sent.has_value());
    co_await write_all(server, std::span(frame).subspan(3));
    const auto got = co_await client.next_before(soon());
    EXPECT_TRUE(got);
    if (got) {
      EXPECT_EQ(describe(*got), "frame 77686f6c65");
    }
    co_return true;
  }());
}

TEST(FramedStreamNextBefore, BufferedFrame_WinsOverAnExpiredDeadline) {
  asio::io_context io;
  LoopbackListener listener(io);
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto [client, server] = co_await connect_to(listener);
    const auto two_frames = concat({framed(bytes_of("a")), framed(bytes_of("b"))});
    co_await write_all(server, two_frames);
    const Frame first = co_await client.next();
    EXPECT_EQ(describe(first), "frame 61");
    // This deadline has passed by the time the driver could look at it. The frame still comes back
    // because `read` polls the buffered bytes before it waits at all.
    const auto got = co_await client.next_before(std::chrono::steady_clock::now());
    EXPECT_TRUE(got);
    if (got) {
      EXPECT_EQ(describe(*got), "frame 62");
    }
    co_return true;
  }());
}

// A peer that reads nothing fills the connection's buffers; a send then runs out of time.
// Whatever was encoded before goes out, whole and in order, ahead of the next frame.
TEST(FramedStreamSend, SendTimeLimitExpires_EncodedBytesGoOutFirst) {
  using asio::experimental::awaitable_operators::operator&&;
  asio::io_context io;
  LoopbackListener listener(io);
  constexpr size_t FRAME = 1 << 20;
  constexpr int MAX_FRAMES = 64;
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto [client, server] = co_await connect_to(listener);
    client.set_send_timeout(20);
    int sent = 0;
    bool expired = false;
    while (!expired && sent < MAX_FRAMES) {
      auto done = co_await client.send_bytes(std::vector<uint8_t>(FRAME, uint8_t(sent + 1)));
      ++sent;
      if (!done) {
        EXPECT_EQ(done.error().message(), "deadline has elapsed");
        expired = true;
      }
    }
    EXPECT_TRUE(expired);

    // Lifts the limit, so the marker can wait for as long as the server takes to drain the
    // megabytes ahead of it.
    client.set_send_timeout(0);
    auto send_marker = [&]() -> awaitable<bool> {
      const auto done = co_await client.send_bytes(bytes_of("end"));
      co_return static_cast<bool>(done);
    };
    const auto marker = bytes_of("end");
    const auto [marker_sent, ids] =
        co_await (send_marker() && read_ids_until(server, marker, FRAME));
    EXPECT_TRUE(marker_sent);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Each send that succeeded had its whole frame taken by the transport, and at most the last
    // one failed, so at least `sent - 1` frames must arrive.
    EXPECT_GE(ids.size(), static_cast<size_t>(sent - 1));
    co_return true;
  }());
}

TEST(FramedStreamNew, NameWithSeveralAddresses_FirstRefuses_SecondConnects) {
  asio::io_context io;
  LoopbackListener listener(io);
  hostos::testing::FakeNameResolver names;
  // Nothing listens on 127.0.0.2 at the listener's port.
  names.add("svc.example", {"127.0.0.2", "127.0.0.1"});
  const std::string target = fmt::format("svc.example:{}", listener.address().port());
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto client = co_await FramedStream::new_(target, std::nullopt, CONNECT_MS);
    EXPECT_TRUE(client);
    if (!client) co_return false;
    tcp::socket server = co_await listener.accept();
    // The address recorded on the client must be the one the server sees as its peer, which shows
    // that it was read after connecting and not taken from the port 0 the socket was bound to.
    EXPECT_EQ(client->recorded_addr(), server.remote_endpoint());
    co_return true;
  }());
  // Both candidates come from a single lookup; moving on to the second address does not resolve
  // the name again.
  EXPECT_EQ(names.lookups("svc.example"), 1);
}

TEST(FramedStreamNew, NothingConnects_FailsNamingTheTargetAsGiven) {
  asio::io_context io;
  uint16_t closed_port = 0;
  {
    // The listener is bound only to obtain a port number. Leaving the block closes it, so
    // connecting to that port is then refused.
    LoopbackListener gone(io);
    closed_port = gone.address().port();
  }
  hostos::testing::FakeNameResolver names;
  names.add("svc.example", {"127.0.0.2", "127.0.0.1"});
  struct Row {
    Target target;
    std::optional<SocketAddress> local;
    std::string error;
  };
  // The first two rows fail while connecting and get the message of `new_`, which repeats the
  // target as given, not the addresses tried. The last three fail in `resolve_target`, whose error
  // is passed on unchanged before any socket is made.
  std::vector<Row> rows = {
      {fmt::format("svc.example:{}", closed_port), std::nullopt,
       fmt::format("Failed to connect to svc.example:{}", closed_port)},
      {SocketAddress(asio::ip::make_address("127.0.0.1"), closed_port), std::nullopt,
       fmt::format("Failed to connect to 127.0.0.1:{}", closed_port)},
      {std::string("no-port"), std::nullopt, "invalid socket address"},
      {std::string("h:65536"), std::nullopt, "invalid port value"},
      {std::string("unknown.example:80"), std::nullopt, "Name or service not known"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(target_text(row.target));
    const auto got = run_coroutine(io, FramedStream::new_(row.target, row.local, CONNECT_MS));
    EXPECT_FALSE(got);
    if (!got) {
      EXPECT_EQ(got.error().message(), row.error);
    }
  }
}

TEST(FramedStreamNew, Ipv6Target_BindsItsOwnFamilyOrFailsWithAnIpv4LocalAddress) {
  if (!qel_common::testing::ipv6_loopback_available()) GTEST_SKIP() << "[::1] cannot be bound";
  asio::io_context io;
  LoopbackListener listener(io, "::1");
  const std::string target = listener.text();
  const SocketAddress v4_local(asio::ip::make_address("127.0.0.1"), 0);
  // A given local address is used for every candidate whatever its family, so an IPv4 one leaves
  // the IPv6 target without a usable attempt, and the call ends in the general connect error.
  const auto refused = run_coroutine(io, FramedStream::new_(target, v4_local, CONNECT_MS));
  EXPECT_FALSE(refused);
  if (!refused) {
    EXPECT_EQ(refused.error().message(), "Failed to connect to " + target);
  }

  run_coroutine(io, [&]() -> awaitable<bool> {
    auto client = co_await FramedStream::new_(target, std::nullopt, CONNECT_MS);
    EXPECT_TRUE(client);
    if (client) {
      EXPECT_TRUE(client->recorded_addr().address().is_v6());
    }
    co_return true;
  }());
}

TEST(NewSocket, SameLocalAddressTwice_BothBind) {
  asio::io_context io;
  auto first = new_socket(io.get_executor(), SocketAddress(asio::ip::make_address("127.0.0.1"), 0));
  // ASSERT macros return from the function on failure, which a plain test body allows; inside the
  // coroutines above only EXPECT can be used.
  ASSERT_TRUE(first);
  const SocketAddress bound = first->local_endpoint();
  // `bound` carries the port the system chose for `first`, which is still open. The second bind to
  // exactly that address succeeds only when the sockets allow address reuse; otherwise it would
  // fail as already in use.
  auto second = new_socket(io.get_executor(), bound);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->local_endpoint(), bound);
}

}  // namespace
}  // namespace qel_common::tcp
