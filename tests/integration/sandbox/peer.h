// One local peer of a sandboxed service: the test peer binary, run from the sandbox's bin
// folder under a name of the test's choosing (the application's name by default) and
// optionally as another user, relays one end of a socket pair to the service's socket. The
// test speaks `Data`, or raw bytes, over the other end, so the service sees the peer process's
// own user and executable.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "src/ipc/messages/data.h"
#include "src/ipc/transport/connection.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {

using Records = std::pair<qel_common::config::Config, qel_common::config::Config2>;

class Peer {
 public:
  struct Options {
    std::optional<uid_t> uid;  // run as this user (and its own group); ours when absent
    std::string program;       // file name in bin/ (made as a link when missing); app_name()
  };

  explicit Peer(const ServiceSandbox& sandbox) : Peer(sandbox, Options{}) {}
  Peer(const ServiceSandbox& sandbox, Options options);
  // Straight to `socket`, without a relay, for a channel that checks no peer; see connected().
  explicit Peer(const std::filesystem::path& socket);
  // Closes the test's end and reaps the relay.
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // False when the direct connection could not be made.
  bool connected() const { return conn_.has_value(); }
  // False when the connection is gone.
  bool send(const libtessavar::ipc::Data& message);
  // Bytes as they are, framed or not.
  bool send_bytes(std::string_view bytes);
  // As `ConnectionTmpl::next_timeout`.
  libtessavar::ipc::NextMessage next(std::chrono::milliseconds limit = 5s);
  // True when the service ends the connection, with nothing sent first, within `limit`.
  bool closed_by_service(std::chrono::milliseconds limit = 5s);

  // A configuration fetch: both records, or nothing when no such answer came.
  std::optional<Records> fetch();
  // A configuration replace: true when it was acknowledged with an empty sync.
  bool replace(Records records);

 private:
  boost::asio::io_context io_{1};
  std::optional<libtessavar::ipc::Connection> conn_;
  pid_t relay_ = -1;
};

}  // namespace service_test
