/*
 * Logs the current user when Info is enabled, then gives the calling thread to the IPC server and
 * logs the reason if the server reports failure.
 */
#include "src/platform/macos/start_os_service.h"

#include <string>

#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/log.h"
#include "src/common/username.h"
#include "src/ipc/server/start.h"

namespace libtessavar::platform::macos {

void start_os_service() {
  constexpr std::string_view TARGET = "libtessavar::platform::macos";
  // The user database is read only when the line is written.
  if (qel_common::log::enabled(TARGET, qel_common::log::Level::Info)) {
    QEL_INFO(TARGET, "Username: {}", common::username());
  }
  // This blocks while the server runs, so a line meant for startup has to be written before it.
  auto served = ipc::start(std::string(qel_common::config::SERVICE_IPC_POSTFIX));
  if (!served) QEL_ERROR(TARGET, "Failed to start ipc_service: {}", served.error());
}

}  // namespace libtessavar::platform::macos
