/*
 * Stream is driven over a loopback TCP connection and over a scripted WebSocket server. Each test
 * makes a connection, moves it into a Stream and then checks what the stream or its peer sees.
 * Both expiry tests read twice from the same Stream, first with a limit too short for a frame to
 * arrive and then with a long one, which shows that an expired read leaves the connection usable.
 */
#include "libs/qel_common/src/stream/stream.h"

#include <gtest/gtest.h>

#include <boost/asio/use_awaitable.hpp>
#include <string>

#include "libs/qel_common/src/tcp/testing/connected.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/websocket/testing/scripted_ws_server.h"
#include "libs/qel_common/src/websocket/testing/ws_test.h"

namespace qel_common::stream {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using qel_common::testing::bytes_of;
using qel_common::testing::framed;
using qel_common::testing::LoopbackListener;
using qel_common::testing::read_frame;
using qel_common::testing::run_coroutine;
using qel_common::testing::write_all;

// Meets the Message concept. An empty text makes serialize fail, so one type serves both the
// refused and the sent message.
struct TextMessage {
  std::string text;
  Result<std::vector<uint8_t>> serialize() const {
    if (text.empty()) return Error("nothing to serialise");
    return bytes_of(text);
  }
};

TEST(StreamNextTimeout, Expiry_ReadsAsTheEndAndTheStreamGoesOn) {
  asio::io_context io;
  LoopbackListener listener(io);
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto [client, server] = co_await tcp::testing::connect_to(listener);
    Stream stream(std::move(client));
    // Over TCP the recorded address is the client's own end, which the server sees as its remote
    // endpoint.
    EXPECT_EQ(stream.recorded_addr(), server.remote_endpoint());

    // Nothing has been written yet, so the 20 ms limit has to run out.
    const tcp::Frame expired = co_await stream.next_timeout(20);
    EXPECT_FALSE(expired.has_value());
    const auto frame = framed(bytes_of("late"));
    co_await write_all(server, frame);
    const tcp::Frame late = co_await stream.next_timeout(5000);
    // Three checks in order: a frame came, it is not an error, and its bytes match. The order
    // matters, since each step dereferences what the one before it confirmed.
    EXPECT_TRUE(late && *late && **late == bytes_of("late"));
    co_return true;
  }());
}

TEST(StreamSend, Message_GoesOutAsOneFrameOrNotAtAll) {
  asio::io_context io;
  LoopbackListener listener(io);
  run_coroutine(io, [&]() -> awaitable<bool> {
    auto [client, server] = co_await tcp::testing::connect_to(listener);
    Stream stream(std::move(client));

    const TextMessage unserialisable;
    const auto refused = co_await stream.send(unserialisable);
    EXPECT_FALSE(refused);
    const TextMessage message{"msg"};
    const auto sent = co_await stream.send(message);
    EXPECT_TRUE(sent);
    // The refused message wrote nothing: the first frame is the second message.
    const auto first = co_await read_frame(server);
    EXPECT_EQ(first, bytes_of("msg"));
    co_return true;
  }());
}

class StreamOverWebSocket : public ::testing::Test, public websocket::testing::WsTest {};

TEST_F(StreamOverWebSocket, RecordsTheServerAndExpiryReadsAsTheEnd) {
  using websocket::testing::Action;
  // The server waits 200 ms before it sends "late": well past the 20 ms of the first read and well
  // inside the 5000 ms of the second.
  websocket::testing::ScriptedWsServer server(
      {.script = {{Action::Delay, "200"}, {Action::Binary, "late"}}});
  const std::string url = fmt::format("ws://127.0.0.1:{}/ws/id", server.port());
  run([&]() -> awaitable<bool> {
    auto ws = co_await websocket::WsFramedStream::new_(url, 5000);
    EXPECT_TRUE(ws.has_value());
    if (!ws) co_return false;
    Stream stream(std::move(*ws));
    // Over WebSocket the recorded address is the server's, so its port must be the one in the URL.
    EXPECT_EQ(stream.recorded_addr().port(), server.port());

    const tcp::Frame expired = co_await stream.next_timeout(20);
    EXPECT_FALSE(expired.has_value());
    const tcp::Frame late = co_await stream.next_timeout(5000);
    EXPECT_TRUE(late && *late && **late == bytes_of("late"));
    co_return true;
  }());
}

}  // namespace
}  // namespace qel_common::stream
