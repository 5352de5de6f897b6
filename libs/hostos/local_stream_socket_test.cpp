/*
 * Runs a listener and a client in one thread over a socket file in a temporary directory. It
 * checks the flags on opened and accepted descriptors, and the errors for an empty queue and for a
 * bad listener.
 */
#include "libs/hostos/local_stream_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace hostos {
namespace {

namespace fs = std::filesystem;

// Both kinds of descriptor must be neither inherited by a started program nor blocking.
void expect_cloexec_nonblocking(int fd) {
  // Close-on-exec is a descriptor flag and non-blocking a file status flag, so they are read by
  // different commands.
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
}

TEST(LocalStreamSocket, OpenedAndAcceptedSockets_AreCloseOnExecAndNonBlocking) {
  std::string pattern = (fs::temp_directory_path() / "hostos_sock_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = pattern + "/s";
  std::strcpy(address.sun_path, path.c_str());
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);

  auto listener = open_local_stream_socket();
  ASSERT_TRUE(listener);
  expect_cloexec_nonblocking(*listener);
  ASSERT_EQ(::bind(*listener, raw, sizeof address), 0);
  ASSERT_EQ(::listen(*listener, 1), 0);

  // Nobody has connected yet; a blocking listener would hang the test here.
  auto none = accept_local_stream(*listener);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), std::errc::operation_would_block);

  auto client = open_local_stream_socket();
  ASSERT_TRUE(client);
  // Connecting succeeds as soon as the connection is queued in the backlog, so accept can follow
  // in the same thread.
  ASSERT_EQ(::connect(*client, raw, sizeof address), 0);
  auto accepted = accept_local_stream(*listener);
  ASSERT_TRUE(accepted);
  expect_cloexec_nonblocking(*accepted);

  // Errors other than an empty queue must come through unchanged.
  auto bad = accept_local_stream(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), std::errc::bad_file_descriptor);

  for (int fd : {*listener, *client, *accepted}) ::close(fd);
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace hostos
