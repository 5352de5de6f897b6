/*
 * Drives one connection to a service socket from a test, either directly or through a forked relay
 * process that runs under a chosen name and user, since the service judges the process the kernel
 * reports. Both ways leave the test's end in conn_, and each exchange runs a coroutine on io_ to
 * its end, so calls block. fetch and replace take the next message as their answer, so no earlier
 * one may be waiting unread.
 */
#include "tests/integration/sandbox/peer.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <filesystem>
#include <variant>

#include "libs/qel_common/src/testing/run_coroutine.h"
#include "src/ipc/transport/connect.h"

namespace service_test {
namespace {

namespace fs = std::filesystem;
using libtessavar::ipc::Data;
using libtessavar::ipc::data::SyncConfig;

}  // namespace

Peer::Peer(const ServiceSandbox& sandbox, Options options) {
  const std::string name = options.program.empty() ? sandbox.app_name() : options.program;
  const fs::path program = sandbox.bin() / name;
  if (!fs::exists(program)) place_binary(PEER_BINARY, program);
  const std::string socket_path = sandbox.socket_path().native();

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  relay_ = ::fork();
  if (relay_ == 0) {
    // The copy made by dup2 loses the close-on-exec flag, so the relay keeps only descriptor 0 of
    // the pair; a leftover copy of the test's end would hide its closing.
    if (::dup2(ends[1], 0) != 0) ::_exit(126);
    if (options.uid) {
      const gid_t group = static_cast<gid_t>(*options.uid);
      // Groups go first: after setuid to an ordinary user the process no longer has the right to
      // change them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.uid) != 0) {
        ::_exit(126);
      }
    }
    ::execl(program.c_str(), name.c_str(), socket_path.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(ends[1]);
  libtessavar::ipc::LocalSocket ours(io_);
  ours.assign(boost::asio::local::stream_protocol(), ends[0]);
  conn_.emplace(std::move(ours));
}

Peer::Peer(const fs::path& socket) {
  auto conn = qel_common::testing::run_coroutine(
      io_,
      libtessavar::ipc::connect_with_path(libtessavar::ipc::IPC_PROBE_TIMEOUT_MS, socket.native()));
  // On failure conn_ stays empty, and send or next must not be called.
  if (conn) conn_.emplace(std::move(*conn));
}

Peer::~Peer() {
  conn_.reset();  // the relay sees the end of its input and passes it on
  // Must follow the reset: the relay exits only when both directions have ended, so waiting with
  // conn_ still open could last forever.
  if (relay_ > 0) ::waitpid(relay_, nullptr, 0);
}

bool Peer::send(const Data& message) {
  return bool(qel_common::testing::run_coroutine(io_, conn_->send(message)));
}

bool Peer::send_bytes(std::string_view bytes) {
  auto write = [&]() -> boost::asio::awaitable<bool> {
    auto [ec, written] = co_await boost::asio::async_write(
        conn_->stream(), boost::asio::buffer(bytes.data(), bytes.size()),
        boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !ec;
  };
  return qel_common::testing::run_coroutine(io_, write());
}

libtessavar::ipc::NextMessage Peer::next(std::chrono::milliseconds limit) {
  return qel_common::testing::run_coroutine(
      io_, conn_->next_timeout(static_cast<uint64_t>(limit.count())));
}

bool Peer::closed_by_service(std::chrono::milliseconds limit) {
  auto outcome = next(limit);
  return !outcome && outcome.error().message() == libtessavar::ipc::RESET_BY_PEER_TEXT;
}

std::optional<Records> Peer::fetch() {
  if (!send(Data(SyncConfig{}))) return std::nullopt;
  auto reply = next();
  // The outer test catches a timeout or a closed connection, the inner one a message that could
  // not be read.
  if (!reply || !*reply) return std::nullopt;
  auto* sync = std::get_if<SyncConfig>(&**reply);
  if (sync == nullptr || !sync->value) return std::nullopt;
  return std::move(*sync->value);
}

bool Peer::replace(Records records) {
  if (!send(Data(SyncConfig{std::move(records)}))) return false;
  auto reply = next();
  if (!reply || !*reply) return false;
  auto* sync = std::get_if<SyncConfig>(&**reply);
  // The acknowledgement is a SyncConfig without a value; one that carries records counts as a
  // failure.
  return sync != nullptr && !sync->value;
}

}  // namespace service_test
