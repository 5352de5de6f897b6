#include "src/ipc/dispatcher/close.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "libs/hostos/app_launcher.h"
#include "libs/hostos/main_queue.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/sleep.h"
#include "src/common/app_name.h"
#include "src/common/program_args.h"
#include "src/ipc/fs/parent_dir.h"
#include "src/ipc/fs/remove_entry.h"
#include "src/platform/macos/quit_gui.h"
#include "src/privacy_mode/registry.h"
#include "src/server/input_service/input_service.h"

namespace libtessavar::ipc {
namespace {

constexpr std::string_view TARGET = "libtessavar::ipc";

// The open command starts a new instance on every request, and the process lives on for a while
// after the first close asks: a later close of the same process must not ask again.
std::atomic<bool> RELAUNCH_ASKED{false};

// The log writes each record as it comes, so only the C streams hold anything back. Static
// destructors must not run: other threads (a network test, the codec check) may still use
// the process-wide state they would tear down.
[[noreturn]] void end_process() {
  // Work queued for the main thread (key releases among it) runs before the process goes.
  hostos::main_queue().run_ready();
  std::fflush(nullptr);
  std::_Exit(255);
}

}  // namespace

void remove_main_channel_socket() {
  const std::filesystem::path socket = qel_common::config::Config::ipc_path("");
  const std::string parent = socket.parent_path().native();
  const std::string entry = socket.filename().native();
  if (parent.empty() || entry.empty()) return;
  auto dir = ipc_fs::open_dir_no_follow(parent);
  if (!dir) return;
  (void)ipc_fs::remove_parent_entry_via_fd(dir->get(), parent, entry);
}

void begin_close() {
  QEL_INFO(TARGET, "Receive close message");
  server::input_service::fix_key_down_timeout_at_exit();
  if (common::is_server()) {
    (void)privacy_mode::turn_off_privacy(0, privacy_mode::PrivacyModeState::OffByPeer);
  }
}

boost::asio::awaitable<void> close_process() {
  begin_close();
  if (common::is_main()) {
    remove_main_channel_socket();
    co_await qel_common::sleep(1.5f);
    if (!RELAUNCH_ASKED.exchange(true)) {
      (void)hostos::app_launcher().launch(
          "open", {"-n", "/Applications/" + common::get_app_name() + ".app"});
    }
    co_await qel_common::sleep(0.3f);
    platform::macos::quit_gui();
  }
  end_process();
}

}  // namespace libtessavar::ipc
