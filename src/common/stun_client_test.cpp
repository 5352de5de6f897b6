/*
 * Puts one Binding request at a time to a scripted server on [::1] and compares the mapped address
 * or error text that comes back. `ask` is the shared path: it connects a fresh IPv6 socket to the
 * server, awaits `stun_binding` with short timings and then stops the server. Client and server
 * run on the same io_context, so no locking is needed to read the recorded ids afterwards.
 */
#include "src/common/stun_client.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include "libs/qel_common/src/testing/run_coroutine.h"
#include "src/common/testing/fake_stun_server.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using testing::FakeStunServer;
using testing::StunReply;

// A resend every 20 ms under a 300 ms limit: two silent turns are answered at about 40 ms, while a
// reply that gets ignored costs the full 300 ms.
constexpr StunTiming QUICK{std::chrono::milliseconds(20), std::chrono::milliseconds(300)};

asio::awaitable<qel_common::Result<udp::endpoint>> ask(FakeStunServer& server) {
  udp::socket socket(co_await asio::this_coro::executor, udp::v6());
  socket.connect(server.endpoint());
  auto mapped = co_await stun_binding(socket, QUICK);
  // Closing the server's socket ends its pending receive, which would otherwise remain as
  // unfinished work on the io_context.
  server.stop();
  co_return mapped;
}

TEST(StunClient, Answers_GiveTheMappedAddressOrTheFault) {
  const struct {
    const char* what;
    std::vector<StunReply> script;
    std::optional<udp::endpoint> mapped;
    const char* error;
  } CASES[] = {
      {"XOR-MAPPED-ADDRESS", {StunReply::XorMapped}, FakeStunServer::MAPPED_V6, ""},
      {"MAPPED-ADDRESS", {StunReply::Mapped}, FakeStunServer::MAPPED_V6, ""},
      {"an IPv4 mapping", {StunReply::Ipv4Mapped}, FakeStunServer::MAPPED_V4, ""},
      {"an answer to a retransmission",
       {StunReply::Silent, StunReply::Silent, StunReply::XorMapped},
       FakeStunServer::MAPPED_V6,
       ""},
      {"a wrong cookie is not our answer",
       {StunReply::WrongCookie},
       std::nullopt,
       "STUN request timed out"},
      {"a wrong transaction id is not our answer",
       {StunReply::WrongId},
       std::nullopt,
       "STUN request timed out"},
      {"an error answer", {StunReply::ErrorAnswer}, std::nullopt, "STUN error 420: Unknown!"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    asio::io_context io;
    FakeStunServer server(io, c.script);
    const auto mapped = qel_common::testing::run_coroutine(io, ask(server));
    if (c.mapped) {
      ASSERT_TRUE(mapped) << mapped.error().message();
      EXPECT_EQ(*mapped, *c.mapped);
    } else {
      ASSERT_FALSE(mapped);
      EXPECT_EQ(mapped.error().message(), c.error);
    }
  }
}

TEST(StunClient, Retransmissions_KeepTheTransactionId) {
  asio::io_context io;
  FakeStunServer server(io, {StunReply::Silent, StunReply::Silent, StunReply::XorMapped});
  ASSERT_TRUE(qel_common::testing::run_coroutine(io, ask(server)));
  const auto ids = server.transaction_ids();
  // Two silent turns and one answered turn: the client sends nothing further once it has its
  // answer.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[0], ids[2]);
}

}  // namespace
}  // namespace libtessavar::common
