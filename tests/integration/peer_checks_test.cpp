// Who may talk to the service on "_service", and what: the user-id and executable rules as
// the kernel reports a real peer process, and the channel's refusal of every message but a
// configuration sync.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cctype>
#include <string>

#include "libs/qel_common/src/testing/run_coroutine.h"
#include "src/ipc/transport/connect.h"
#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {
namespace {

using libtessavar::ipc::Data;
namespace data = libtessavar::ipc::data;

constexpr uid_t NOBODY = 65534;
// The user-id rule's log line goes on with a colon, the executable rule's with " due to executable
// mismatch", so each test can tell which rule refused the peer.
constexpr char REJECTED[] =
    "Rejected unauthorized connection on protected service-scoped IPC channel";

class ChannelAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: to be served, and to run a peer as nobody";
    ASSERT_TRUE(sandbox_.start());
  }

  ServiceSandbox sandbox_;
};

TEST_F(ChannelAccess, PeerOfAnotherUser_IsDropped) {
  // An empty program makes Peer use the application's own name, which is an accepted one, so only
  // the user id can cause the refusal.
  Peer peer(sandbox_, {NOBODY, /*program=*/""});
  EXPECT_TRUE(peer.closed_by_service());
  EXPECT_TRUE(sandbox_.wait_for_log(
      std::string(REJECTED) + ": postfix=_service, peer_uid=Some(65534), active_uid=Some(0)\n"));
}

TEST_F(ChannelAccess, ExecutableOfTheSameFolder_IsServedOnlyUnderTheExpectedNames) {
  std::string upper_app_name = sandbox_.app_name();
  for (char& c : upper_app_name) c = static_cast<char>(std::toupper(c));
  struct Case {
    std::string program;
    bool served;
  };
  // Each name gets the same relay program, so the name alone decides; the capitals show that case
  // is ignored.
  const Case cases[] = {{upper_app_name, true}, {"SERVICE", true}, {"other", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Peer peer(sandbox_, {/*uid=*/std::nullopt, c.program});
    if (c.served) {
      EXPECT_TRUE(peer.fetch());
    } else {
      EXPECT_TRUE(peer.closed_by_service());
    }
  }
  const std::string other = (sandbox_.bin() / "other").native();
  const std::string own = (sandbox_.bin() / "service").native();
  EXPECT_TRUE(sandbox_.wait_for_log(std::string(REJECTED) + " due to executable mismatch"));
  const std::string log = sandbox_.log();
  // The relay's process id is not known here, so the text is checked in two pieces, one on either
  // side of it.
  EXPECT_NE(log.find("err=Peer executable path mismatch on ipc channel '_service': peer_pid="),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(", peer_exe='" + other + "', current_exe='" + own + "'\n"), std::string::npos)
      << log;
}

TEST_F(ChannelAccess, ProcessOfAnotherExecutable_IsDropped) {
  // This test program itself, root but neither the service's file nor one of its names.
  boost::asio::io_context io;
  // Connects without a relay, so the kernel reports this process, whose id the log line must name.
  // The connect itself succeeds; the refusal shows only as a reset at the next read.
  auto conn = qel_common::testing::run_coroutine(
      io, libtessavar::ipc::connect_with_path(1000, sandbox_.socket_path().native()));
  ASSERT_TRUE(conn);
  auto next = qel_common::testing::run_coroutine(io, conn->next_timeout(5000));
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().message(), libtessavar::ipc::RESET_BY_PEER_TEXT);
  EXPECT_TRUE(sandbox_.wait_for_log(
      std::string(REJECTED) + " due to executable mismatch: postfix=_service, peer_pid=Some(" +
      std::to_string(::getpid()) + ")"));
}

TEST_F(ChannelAccess, ServiceChannel_EndsTheConnectionAtAnythingButASync) {
  {
    Peer peer(sandbox_);
    // A well-formed message, so it is its kind that ends the connection.
    ASSERT_TRUE(peer.send(Data(data::Test{})));
    EXPECT_TRUE(peer.closed_by_service());
  }
  EXPECT_TRUE(sandbox_.wait_for_log(
      "Rejected non-sync data on protected _service IPC channel: postfix=_service, "
      "data_kind=Discriminant(17), peer_uid=Some(0)\n"));

  Peer peer(sandbox_);
  // The header byte 0x08 holds the length above its two low bits: 8 >> 2 = 2, the size of "{}".
  ASSERT_TRUE(peer.send_bytes("\x08{}"));  // one frame of two bytes that is no message
  EXPECT_TRUE(peer.closed_by_service());
  // Still the one line from the first peer: bytes that cannot be read as a message end the
  // connection without this log line.
  EXPECT_EQ(sandbox_.log_count("Rejected non-sync data"), 1u);
}

}  // namespace
}  // namespace service_test
