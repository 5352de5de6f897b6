// The service's program entry: the customisation, file logging, then the protected channel
// "_service" until the process is killed. It takes no arguments but the hardware-codec check's,
// which ends it at once. A server that cannot start ends the process with status 0, so a
// supervisor does not start copies in a loop while another instance serves.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "libs/lumbra/src/common/hwcodec/check_process.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/start_file_logger.h"
#include "src/common/custom_client.h"
#include "src/platform/macos/start_os_service.h"

namespace {

// A descriptor 0, 1 or 2 left closed by whoever started us would be handed out by the next
// open, so the socket or a configuration file could end up as someone's standard output.
void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (::open("/dev/null", O_RDWR) != fd) std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Started as the hardware-codec check's child, this program has no codec to probe. Going on
  // would make it a second instance of the service: its first log record would move the live
  // instance's current log file aside, and its start-up would probe the live socket.
  if (argc > 1 && std::string_view(argv[1]) == lumbra::common::hwcodec::CHECK_HWCODEC_CONFIG_ARG) {
    return 0;
  }
  ensure_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  // The main thread stays unnamed: on Linux its name is the process's name, which the pid
  // file's liveness check compares between copies of this program.
  libtessavar::common::load_custom_client();
  // Dropping the handle leaves the logger installed; it serves every later record.
  (void)qel_common::log::start_file_logger(qel_common::config::Config::log_path(), "service");
  libtessavar::platform::macos::start_os_service();
  std::fflush(stdout);
  return 0;
}
