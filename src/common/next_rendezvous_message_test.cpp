/*
 * Feeds `get_next_nonkeyexchange_msg` scripted frames over a loopback connection and checks which
 * of them, if any, comes back as the answer. The server side writes its frames first and then
 * closes or stays silent, so the reader finds them waiting. The rows cover both ways a read can
 * end without a frame, a closed connection and the time limit, as well as the bound of two reads.
 */
#include "src/common/next_rendezvous_message.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "libs/qel_common/src/tcp/testing/connected.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
namespace rendezvous = qel_common::protos::rendezvous;
using asio::awaitable;
using qel_common::testing::bytes_of;
using qel_common::testing::framed;
using qel_common::testing::LoopbackListener;
using qel_common::testing::run_coroutine;
using qel_common::testing::write_all;

// Gives the message bytes alone; `framed` adds the framing when the row is sent.
std::string encoded(rendezvous::RendezvousAlternative alternative) {
  rendezvous::RendezvousMessage message;
  message.alternative = std::move(alternative);
  return rendezvous::serialize(message);
}

const std::string kKeyExchange = encoded(rendezvous::RendezvousKeyExchange{});
std::string answer_with_port(int32_t port) {
  rendezvous::TestNatResponse response;
  response.port = port;
  return encoded(std::move(response));
}

const std::string kAnswer = answer_with_port(4242);

// NoAlternative is kept apart from Nothing: an empty message still counts as an answer, while
// Nothing means that the reader returned nullopt.
enum class Expect { Answer, NoAlternative, Nothing };

struct Case {
  const char* name;
  std::vector<std::string> payloads;  // what the server sends, each as one frame
  bool server_closes;                 // otherwise it stays silent with the connection open
  Expect expect;
};

TEST(GetNextNonKeyExchangeMsg, ScriptedServer) {
  const Case cases[] = {
      {"answer at once", {kAnswer}, true, Expect::Answer},
      {"one key exchange skipped", {kKeyExchange, kAnswer}, true, Expect::Answer},
      {"two key exchanges end the reading",
       {kKeyExchange, kKeyExchange, kAnswer},
       true,
       Expect::Nothing},
      {"empty message is an answer", {""}, true, Expect::NoAlternative},
      {"malformed frame", {"\xff", kAnswer}, true, Expect::Nothing},
      {"closed without a frame", {}, true, Expect::Nothing},
      {"silent past the limit", {}, false, Expect::Nothing},
      {"key exchange then silence", {kKeyExchange}, false, Expect::Nothing},
  };
  // In the row with two key exchanges, both reads are used up before the valid answer, so that
  // third frame is left unread.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    asio::io_context io;
    LoopbackListener listener(io);
    // The closure is a temporary that lives until this full expression ends. The coroutine must
    // finish inside `run_coroutine`, as its captures would dangle afterwards.
    run_coroutine(io, [&]() -> awaitable<bool> {
      auto [client, server] = co_await qel_common::tcp::testing::connect_to(listener);
      for (const std::string& payload : row.payloads) {
        co_await write_all(server, framed(bytes_of(payload)));
      }
      // Frames already written can still be read after the close; the end of the stream comes
      // behind them.
      if (row.server_closes) server.close();
      qel_common::stream::Stream stream(std::move(client));
      // A short limit only where the server stays silent; elsewhere it must not matter.
      const uint64_t ms = row.server_closes ? 5000 : 20;

      const auto reply = co_await get_next_nonkeyexchange_msg(stream, ms);
      switch (row.expect) {
        case Expect::Answer: {
          const auto* answer =
              reply ? std::get_if<rendezvous::TestNatResponse>(&reply->alternative) : nullptr;
          // The port shows that this is the scripted answer and not a default one, and the null
          // check covers a missing reply or another kind of message.
          EXPECT_TRUE(answer && answer->port == 4242);
          break;
        }
        case Expect::NoAlternative:
          // An empty payload parses without error into a message whose variant still holds its
          // first, empty state.
          EXPECT_TRUE(reply && std::holds_alternative<std::monostate>(reply->alternative));
          break;
        case Expect::Nothing:
          EXPECT_FALSE(reply.has_value());
          break;
      }
      co_return true;
    }());
  }
}

}  // namespace
}  // namespace libtessavar::common
