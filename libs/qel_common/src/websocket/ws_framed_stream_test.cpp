#include "libs/qel_common/src/websocket/ws_framed_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/websocket/testing/scripted_ws_server.h"
#include "libs/qel_common/src/websocket/testing/ws_test.h"

namespace qel_common::websocket {
namespace {

namespace asio = boost::asio;
using testing::Action;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::ScriptedWsServer;
using ::testing::StartsWith;

// Bounds each connect attempt and each send; `next` has no limit of its own.
constexpr uint64_t LIMIT_MS = 5000;

std::string url_of(const ScriptedWsServer& server, std::string_view path = "/ws/id") {
  return fmt::format("ws://127.0.0.1:{}{}", server.port(), path);
}

tcp::Bytes bytes(std::string_view text) { return tcp::Bytes(text.begin(), text.end()); }

// A frame's payload as text, or its error text; "(end)" at the end of the stream.
std::string show(const tcp::Frame& frame) {
  // The order matters: an empty frame is the end and holds no result, and a result has to be
  // checked for an error before its bytes are read.
  if (!frame) return "(end)";
  if (!*frame) return "error: " + frame->error().message();
  return std::string((*frame)->begin(), (*frame)->end());
}

// Reads until the end of the stream (or 10 reads) and shows each frame.
asio::awaitable<std::vector<std::string>> read_all(WsFramedStream& stream) {
  std::vector<std::string> shown;
  // The bound keeps a stream that never ends from hanging the test. An error does not stop the
  // loop, so a test can see what follows it.
  for (int i = 0; i < 10; ++i) {
    tcp::Frame frame = co_await stream.next();
    // Stored before the check below, so that the closing "(end)" is part of the list.
    shown.push_back(show(frame));
    if (!frame) break;
  }
  co_return shown;
}

// Suspends only this coroutine; the event loop keeps running handlers meanwhile, which a thread
// sleep would prevent.
asio::awaitable<void> sleep_for(std::chrono::milliseconds span) {
  asio::steady_timer timer(co_await asio::this_coro::executor, span);
  co_await timer.async_wait(asio::use_awaitable);
}

class WsFramedStreamTest : public ::testing::Test, public testing::WsTest {};

TEST_F(WsFramedStreamTest, Upgrade_SendsExactlyTheHandshakeHeadersAndRecordsTheServer) {
  ScriptedWsServer server({});
  // The URL is a by-value parameter, so the coroutine frame owns it across every suspension.
  auto scenario = [](std::string url) -> asio::awaitable<Result<tcp::SocketAddress>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return stream.error();
    co_return stream->recorded_addr();
  };
  auto peer = run(scenario(url_of(server, "/ws/id?x=1")));
  ASSERT_TRUE(peer.has_value()) << peer.error().message();
  EXPECT_EQ(peer->port(), server.port());
  EXPECT_EQ(peer->address().to_string(), "127.0.0.1");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Guards both the access to the request line and the `begin() + 1` below.
  ASSERT_FALSE(requests[0].empty());
  EXPECT_EQ(requests[0][0], "GET /ws/id?x=1 HTTP/1.1");
  // Header order is free but the set is exact, so an additional header fails the test. The key is
  // 16 bytes in base64: 128 bits need 22 characters, and two "=" fill up to 24.
  EXPECT_THAT(std::vector<std::string>(requests[0].begin() + 1, requests[0].end()),
              ::testing::UnorderedElementsAre(
                  fmt::format("Host: 127.0.0.1:{}", server.port()), "Upgrade: websocket",
                  "Connection: Upgrade", MatchesRegex("Sec-WebSocket-Key: [A-Za-z0-9+/]{22}=="),
                  "Sec-WebSocket-Version: 13"));
}

TEST_F(WsFramedStreamTest, Messages_AreFramesWithoutAPrefixAndCloseEndsTheStream) {
  // 20 MiB arrives only because `configure` raises the client's read limit.
  const std::string large(20 * 1024 * 1024, 'x');  // above the client's default message limit
  ScriptedWsServer server({.script = {{Action::Binary, "abc"},
                                      {Action::Ping, ""},
                                      {Action::Binary, large},
                                      {Action::Text, "hi"},
                                      {Action::Close, ""}}});
  auto scenario = [](std::string url) -> asio::awaitable<std::vector<std::string>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    auto shown = co_await read_all(*stream);
    shown.push_back(show(co_await stream->next()));  // still the end
    co_return shown;
  };
  auto shown = run(scenario(url_of(server)));
  // Five script steps give four frames, since the ping is handled inside the client and never
  // becomes one; the additional read after the end makes five.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], "abc");
  EXPECT_EQ(shown[1], large);
  EXPECT_EQ(shown[2], "hi");  // a text message passes while no key is installed
  EXPECT_EQ(shown[3], "(end)");
  EXPECT_EQ(shown[4], "(end)");
}

// Plain and over TLS, with messages below, at and far above what one write of the client
// carries, so that a message split over several writes still arrives whole.
TEST_F(WsFramedStreamTest, Sends_AreOneBinaryMessageEachOnEitherWire) {
  const std::vector<std::string> messages = {"one", "", std::string(64 * 1024, 'a'),
                                             std::string(3 * 1024 * 1024 + 5, 'b')};
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "wss" : "ws");
    std::optional<tls::testing::Credential> credential;
    if (secure) credential = ca.issue({.dns_names = {"localhost"}});
    ScriptedWsServer server({.tls = credential});
    const std::string url =
        fmt::format("{}://localhost:{}/ws/id", secure ? "wss" : "ws", server.port());
    auto scenario = [](std::string target,
                       const std::vector<std::string>& to_send) -> asio::awaitable<Result<void>> {
      auto stream = co_await WsFramedStream::new_(target, LIMIT_MS);
      if (!stream) co_return stream.error();
      for (const std::string& message : to_send) {
        if (auto sent = co_await stream->send_raw(bytes(message)); !sent) co_return sent;
      }
      co_return Result<void>{};
    };
    auto sent = run(scenario(url, messages));
    ASSERT_TRUE(sent.has_value()) << sent.error().message();
    for (int i = 0; i < 500 && server.received().size() < messages.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto received = server.received();
    ASSERT_EQ(received.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_TRUE(received[i].binary);
      EXPECT_EQ(received[i].payload.size(), messages[i].size()) << "message " << i;
      EXPECT_TRUE(received[i].payload == messages[i]) << "message " << i;
    }
  }
}

TEST_F(WsFramedStreamTest, TextAfterKey_FailsThatReadAndTheNextGoesOn) {
  // A one-byte binary message passes a key unopened, so no peer key is needed here.
  ScriptedWsServer server(
      {.script = {{Action::Text, "hi"}, {Action::Binary, "\x01"}, {Action::Close, ""}}});
  auto scenario = [](std::string url) -> asio::awaitable<std::vector<std::string>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    // Installed before the first read, so the text message meets the key even if it has already
    // arrived. What `read` looks at for a text message is only whether a key is present.
    stream->set_key(tcp::Encrypt::Key{});
    co_return co_await read_all(*stream);
  };
  EXPECT_THAT(run(scenario(url_of(server))),
              ElementsAre(std::string("error: ") + TEXT_AFTER_KEY_TEXT, "\x01", "(end)"));
}

// The failed read marks the stream as ended, so the next one gives the end without touching the
// connection again.
TEST_F(WsFramedStreamTest, EndWithoutClose_IsALoggedProtocolErrorThenTheEnd) {
  ScriptedWsServer server({.script = {{Action::Drop, ""}}});
  auto scenario = [](std::string url) -> asio::awaitable<std::vector<std::string>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    co_return co_await read_all(*stream);
  };
  auto shown = run(scenario(url_of(server)));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_THAT(shown[0], StartsWith("error: WebSocket protocol error: "));
  EXPECT_EQ(shown[1], "(end)");
  // Has to stop here on a mismatch, because `back()` below needs at least one record.
  ASSERT_EQ(errors(), 1u);
  // The log carries the bare error message, and the frame carries the same message behind its
  // prefix.
  EXPECT_THAT(shown[0], HasSubstr(capture.records().back().message));
}

// A server that closes, or breaks the protocol, and then ends the connection at once, resets
// it or keeps it open, plain and over TLS. What ends the read is the close frame or the
// violation, never how the connection goes down afterwards, and it comes at once: the teardown
// neither decides the result nor holds up the calls that follow.
TEST_F(WsFramedStreamTest, CloseOrViolation_EndsTheReadWhateverTheTeardown) {
  using namespace std::string_literals;
  struct Frame {
    const char* name;
    std::string bytes;  // as the server sends it: unmasked unless said otherwise
    std::string read;   // what the first read gives
  };
  const std::vector<Frame> frames = {
      {"close 1000", "\x88\x02\x03\xe8"s, "(end)"},
      {"empty close", "\x88\x00"s, "(end)"},
      {"text that is not UTF-8", "\x81\x02\xc3\x28"s,
       "error: WebSocket protocol error: The WebSocket frame payload was not valid utf8"},
      {"masked frame", "\x82\x81\x01\x02\x03\x04\x00"s,
       "error: WebSocket protocol error: The WebSocket frame was masked"},
      {"close with a 1-byte payload", "\x88\x01\x03"s,
       "error: WebSocket protocol error: The WebSocket close frame payload size was invalid"},
  };
  const std::vector<std::pair<const char*, Action::Kind>> endings = {
      {"drop", Action::Drop}, {"reset", Action::Reset}, {"hold", Action::Hold}};
  const auto credential = ca.issue({.dns_names = {"localhost"}});

  auto scenario = [](std::string url) -> asio::awaitable<std::vector<std::string>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    // The server ends the connection only after this, once the stream is made.
    if (auto sent = co_await stream->send_raw(bytes("go")); !sent) {
      co_return std::vector<std::string>{sent.error().message()};
    }
    std::vector<std::string> shown;
    for (int i = 0; i < 2; ++i) {
      auto got =
          co_await stream->next_before(std::chrono::steady_clock::now() + std::chrono::seconds(3));
      shown.push_back(got ? show(*got) : "(expired)");
    }
    auto sent = co_await stream->send_raw(bytes("late"));
    shown.push_back(sent                                              ? "sent"
                    : sent.error().message() == DEADLINE_ELAPSED_TEXT ? "send expired"
                                                                      : "send failed");
    co_return shown;
  };
  for (const bool secure : {false, true}) {
    for (const Frame& frame : frames) {
      for (const auto& [ending_name, ending] : endings) {
        SCOPED_TRACE(fmt::format("{}, {}, {}", secure ? "wss" : "ws", frame.name, ending_name));
        capture.clear();
        ScriptedWsServer server(
            {.tls = secure ? std::optional(credential) : std::nullopt,
             .script = {{Action::Receive, ""}, {Action::Raw, frame.bytes}, {ending, ""}}});
        const std::string url =
            fmt::format("{}://localhost:{}/ws/id", secure ? "wss" : "ws", server.port());
        EXPECT_THAT(run(scenario(url)), ElementsAre(frame.read, "(end)", "send failed"));
        EXPECT_EQ(errors(), frame.read == "(end)" ? 0u : 1u);
      }
    }
  }
}

// The server closes while a send is stuck in its full socket, then resets the connection. The
// close reply has to wait for that send, whose write then fails; the read, which has the
// server's close frame by then, still ends the stream, and only the send reports the reset.
TEST_F(WsFramedStreamTest, CloseWhileASendIsStuck_EndsTheReadAndFailsTheSend) {
  using namespace std::string_literals;
  const auto credential = ca.issue({.dns_names = {"localhost"}});
  auto scenario = [](std::string url) -> asio::awaitable<std::vector<std::string>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    std::vector<std::string> shown;
    // Leaves a read pending, to meet the close frame while the send below is stuck.
    auto early = co_await stream->next_before(std::chrono::steady_clock::now());
    shown.push_back(early ? show(*early) : "(expired)");
    // More than the socket buffers hold, while the server reads nothing.
    auto sent = co_await stream->send_bytes(tcp::Bytes(24 * 1024 * 1024, 'y'));
    shown.push_back(sent ? "sent" : "send failed");
    auto got =
        co_await stream->next_before(std::chrono::steady_clock::now() + std::chrono::seconds(3));
    shown.push_back(got ? show(*got) : "(expired)");
    co_return shown;
  };
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "wss" : "ws");
    capture.clear();
    ScriptedWsServer server({.tls = secure ? std::optional(credential) : std::nullopt,
                             .script = {{Action::Delay, "300"},
                                        {Action::Raw, "\x88\x02\x03\xe8"s},
                                        {Action::Delay, "200"},
                                        {Action::Reset, ""}}});
    const std::string url =
        fmt::format("{}://localhost:{}/ws/id", secure ? "wss" : "ws", server.port());
    EXPECT_THAT(run(scenario(url)), ElementsAre("(expired)", "send failed", "(end)"));
    EXPECT_EQ(errors(), 0u);
  }
}

TEST_F(WsFramedStreamTest, ReadLimit_GivesNothingAndALaterReadGoesOn) {
  ScriptedWsServer server({.script = {{Action::Binary, "first"},
                                      {Action::Delay, "300"},
                                      {Action::Binary, "late"},
                                      {Action::Close, ""}}});
  auto scenario = [](std::string url) -> asio::awaitable<std::vector<std::string>> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    std::vector<std::string> shown;
    // Gives "first" time to arrive while staying well inside the server's pause of 300 ms.
    co_await sleep_for(std::chrono::milliseconds(100));
    // Arrived already: wins over a limit that has passed.
    auto first = co_await stream->next_before(std::chrono::steady_clock::now());
    // Two levels of empty: no frame at all means the limit passed, while an empty frame means the
    // end of the stream.
    shown.push_back(first ? show(*first) : "(expired)");
    // Runs out at about 120 ms, before "late" is sent at about 300 ms. The read it started stays
    // pending.
    auto none = co_await stream->next_before(std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(20));
    shown.push_back(none ? show(*none) : "(expired)");
    // Takes up that pending read instead of starting a second one, so "late" is not lost.
    shown.push_back(show(co_await stream->next()));
    co_return shown;
  };
  EXPECT_THAT(run(scenario(url_of(server))), ElementsAre("first", "(expired)", "late"));
}

TEST_F(WsFramedStreamTest, Release_WithAReadPending_ClosesTheConnection) {
  ScriptedWsServer server({});
  auto scenario = [](std::string url) -> asio::awaitable<bool> {
    auto stream = co_await WsFramedStream::new_(url, LIMIT_MS);
    if (!stream) co_return false;
    // The server sends nothing, so this returns at its limit and leaves a read pending when the
    // stream is destroyed at the end of the coroutine.
    auto none = co_await stream->next_before(std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(20));
    co_return !none.has_value();
  };
  // The scenario ends only once the pending read has completed on the closed connection.
  EXPECT_TRUE(run(scenario(url_of(server))));
}

// The first send runs out of time because the server reads nothing, not because of how fast
// this machine masks and writes; the rest of it then goes out with no limit on its own, and
// the next send has only its own few bytes to write.
TEST_F(WsFramedStreamTest, SendLimit_LeavesTheMessageQueuedAheadOfTheNext) {
  ScriptedWsServer server({.reading = false});
  const std::string large(24 * 1024 * 1024, 'y');  // more than the socket buffers hold
  auto scenario = [](std::string target, std::string payload,
                     ScriptedWsServer& peer) -> asio::awaitable<std::vector<std::string>> {
    // The send limit is the connect limit.
    auto stream = co_await WsFramedStream::new_(target, 1000);
    if (!stream) co_return std::vector<std::string>{stream.error().message()};
    std::vector<std::string> results;
    auto first = co_await stream->send_bytes(bytes(payload));
    results.push_back(first ? "sent" : first.error().message());
    peer.resume_reading();
    for (int i = 0; i < 3000 && peer.received().empty(); ++i) {
      co_await sleep_for(std::chrono::milliseconds(10));
    }
    auto second = co_await stream->send_raw(bytes("after"));
    results.push_back(second ? "sent" : second.error().message());
    co_return results;
  };
  EXPECT_THAT(run(scenario(url_of(server), large, server)),
              ElementsAre(DEADLINE_ELAPSED_TEXT, "sent"));
  for (int i = 0; i < 500 && server.received().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].payload.size(), large.size());
  EXPECT_EQ(received[1].payload, "after");
}

}  // namespace
}  // namespace qel_common::websocket
