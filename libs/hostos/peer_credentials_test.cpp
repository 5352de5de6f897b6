/*
 * Checks the kernel's answers for a socket pair made by this process and for descriptors that are
 * no socket.
 */
#include "libs/hostos/peer_credentials.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostos {
namespace {

TEST(PeerCredentials, ConnectedLocalSocket_GivesThisProcess) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The kernel records the process that made the pair as the peer of both ends.
  EXPECT_EQ(peer_credentials().peer_pid(pair[0]), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(peer_credentials().peer_uid(pair[0]), static_cast<uint32_t>(::geteuid()));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeerCredentials, NotALocalSocket_GivesNothing) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The pipe end is open but no socket, and -1 is no descriptor.
  for (int fd : {pipe_fds[0], -1}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(peer_credentials().peer_pid(fd), std::nullopt);
    EXPECT_EQ(peer_credentials().peer_uid(fd), std::nullopt);
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace hostos
