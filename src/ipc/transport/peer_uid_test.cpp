/*
 * Checks that a connection reports the user at its other end and asks for it on each call, first
 * with the kernel's answer for a real socket pair, then with replaced credential sources.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>

#include "libs/hostos/testing/fake_peer_credentials.h"
#include "libs/hostos/testing/override.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {
namespace {

using hostos::testing::FakePeerCredentials;
using hostos::testing::Override;

// This process creates both ends of the pair, so the peer's user is its own effective user.
TEST(PeerUid, RealSocket_IsTheConnectingProcessUser) {
  boost::asio::io_context ctx;
  LocalSocket ours(ctx), theirs(ctx);
  boost::asio::local::connect_pair(ours, theirs);
  Connection conn(std::move(ours));
  EXPECT_EQ(conn.peer_uid(), ::geteuid());
}

// The connection exists before either fake, so a user remembered at construction or from the first
// call would fail one of the two expectations.
TEST(PeerUid, IsReadAnewAtEveryCall) {
  boost::asio::io_context ctx;
  LocalSocket ours(ctx), theirs(ctx);
  boost::asio::local::connect_pair(ours, theirs);
  Connection conn(std::move(ours));
  {
    Override<hostos::PeerCredentials> peer(std::make_unique<FakePeerCredentials>(7, 501));
    EXPECT_EQ(conn.peer_uid(), 501u);
  }
  Override<hostos::PeerCredentials> failing(
      std::make_unique<FakePeerCredentials>(std::nullopt, std::nullopt));
  EXPECT_EQ(conn.peer_uid(), std::nullopt);
}

}  // namespace
}  // namespace libtessavar::ipc
