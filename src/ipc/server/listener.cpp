#include "src/ipc/server/listener.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/this_coro.hpp>
#include <optional>

#include "libs/hostos/local_stream_socket.h"
#include "libs/hostos/os_error.h"
#include "libs/hostos/retry_on_eintr.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/log.h"
#include "src/ipc/fs/parent_dir.h"
#include "src/ipc/fs/pid_file.h"
#include "src/ipc/fs/stale_socket.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc {
namespace {

using boost::asio::local::stream_protocol;
using qel_common::Error;
using qel_common::Result;

constexpr std::string_view TARGET = "libtessavar::ipc";

// The OS error itself, as bind and socket-mode failures are given.
Error os_error(std::error_code code) { return Error(hostos::os_error_text(code), code); }

Result<Listener> bind_listener(const boost::asio::any_io_executor& executor,
                               const std::string& postfix, const std::string& path) {
  auto fail = [&](std::error_code code) -> Result<Listener> {
    QEL_ERROR(TARGET, "Failed to start ipc{} server at path {}: {}", postfix, path,
              hostos::os_error_text(code));
    return os_error(code);
  };
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return fail(std::make_error_code(std::errc::filename_too_long));
  }
  try {
    Listener listener(executor);
    // Asio would open the socket without close-on-exec; a child process must not keep the
    // service's channel open.
    auto fd = hostos::open_local_stream_socket();
    if (!fd) return fail(fd.error());
    boost::system::error_code ec;
    listener.assign(stream_protocol(), *fd, ec);
    if (ec) {
      ::close(*fd);
      return fail(ec);
    }
    listener.bind(stream_protocol::endpoint(path), ec);
    if (!ec) listener.listen(IPC_LISTEN_BACKLOG, ec);
    if (ec) return fail(ec);
    return Result<Listener>(boost::system::in_place_value, std::move(listener));
  } catch (const boost::system::system_error& e) {  // the event loop's reactor cannot start
    return fail(e.code());
  }
}

// Only the socket's owner may use a private channel; anyone may reach a protected one, whose
// peers are checked at accept.
std::error_code set_socket_mode(const std::string& path, bool is_protected) {
  const mode_t mode = is_protected ? 0666 : 0600;
  if (hostos::retry_on_eintr([&] { return ::chmod(path.c_str(), mode); }) != 0) {
    return hostos::last_os_error();
  }
  return {};
}

}  // namespace

boost::asio::awaitable<Result<Listener>> new_listener(std::string postfix, ListenerProbe probe) {
  const bool is_protected = qel_common::config::is_protected_postfix(postfix);
  const std::string socket_path = qel_common::config::Config::ipc_path(postfix);
  const auto invalid_input = std::make_error_code(std::errc::invalid_argument);

  // Folder checks.
  auto parent = qel_common::config::parent_folder(socket_path);
  if (!parent) co_return Error("invalid ipc path: " + socket_path, invalid_input);
  if (auto nul = nul_byte_problem(*parent)) co_return Error(*nul, invalid_input);
  auto folder_fixed = ipc_fs::secure_parent_dir(postfix, *parent);
  if (!folder_fixed) co_return folder_fixed.error();

  // A live server keeps its socket; the bind below then fails because the path is taken. The
  // pid file only says whether a probe is worth making before the one that always runs.
  const std::string pid_path = socket_path + ".pid";
  bool live = false;
  if (ipc_fs::pid_file_names_running_copy(pid_path)) live = co_await probe(postfix);
  if (!live) live = co_await probe(postfix);
  if (!live) {
    auto cleared = ipc_fs::remove_stale_socket(postfix, *parent, *folder_fixed);
    if (!cleared) co_return cleared.error();
  }

  auto listener = bind_listener(co_await boost::asio::this_coro::executor, postfix, socket_path);
  if (!listener) co_return listener.error();
  if (postfix == qel_common::config::SERVICE_IPC_POSTFIX) {
    QEL_INFO(TARGET, "Started protected ipc service server: postfix={}", postfix);
  } else {
    QEL_INFO(TARGET, "Started ipc{} server at path: {}", postfix, socket_path);
  }

  if (auto failed = set_socket_mode(socket_path, is_protected)) {
    QEL_ERROR(TARGET, "Failed to set permissions on ipc{} socket at path {}: {}", postfix,
              socket_path, hostos::os_error_text(failed));
    ::unlink(socket_path.c_str());
    co_return os_error(failed);
  }

  if (auto written = ipc_fs::write_pid_file(pid_path); !written) {
    QEL_WARN("libtessavar::ipc::ipc_fs",
             "Failed to write pid file for postfix '{}', path='{}', err={}", postfix, pid_path,
             written.error());
  }
  co_return listener;
}

}  // namespace libtessavar::ipc
