#include "libs/lumbra/src/common/hwcodec/check_process.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "libs/hostos/child_processes.h"
#include "libs/hostos/process.h"
#include "libs/hostos/sleeper.h"
#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"

namespace lumbra::common::hwcodec {
namespace {

constexpr std::string_view TARGET = "lumbra::common::hwcodec";
// Time for the killed child's end to reach us before it is asked for.
constexpr std::chrono::milliseconds AFTER_KILL{30};

void log_exit(const hostos::ExitStatus& status) {
  QEL_INFO(TARGET, "Check hwcodec config, exit with: {}", status.text());
}

// The end of a child that is no longer polled: it was killed, or is about to be reaped.
void report_killed_child(hostos::ChildProcesses& children, pid_t child) {
  auto status = children.try_wait(child);
  if (!status) {
    QEL_ERROR(TARGET, "Check hwcodec config, error attempting to wait: {}",
              status.error().message());
    return;
  }
  if (*status) {
    log_exit(**status);
    return;
  }
  QEL_INFO(TARGET, "Check hwcodec config, status not ready yet, let's really wait");
  auto waited = children.wait(child);
  QEL_INFO(TARGET, "Check hwcodec config, wait result: {}",
           waited ? "Ok(" + waited->text() + ")" : "Err(" + waited.error().message() + ")");
}

}  // namespace

bool check_process_wanted() {
  return qel_common::config::Config::get_option("enable-hwcodec") != "N" &&
         !HwCodecConfig::already_set();
}

void start_check_process() {
  if (!check_process_wanted()) return;
  static std::once_flag ONCE;
  std::call_once(ONCE, [] {
    // Detached: nothing waits for the check, which ends by itself within its schedule and the
    // final wait.
    try {
      std::thread([] { run_check_process(CheckSchedule{}); }).detach();
    } catch (const std::exception&) {
      std::abort();  // no thread could be started
    }
  });
}

void run_check_process(const CheckSchedule& schedule) {
  auto program = hostos::process().executable_path();
  if (!program || !program->has_filename()) return;
  hostos::ChildProcesses& children = hostos::child_processes();
  auto child = children.spawn(*program, {std::string(CHECK_HWCODEC_CONFIG_ARG)});
  if (!child) return;

  std::optional<hostos::ExitStatus> ended;
  for (int poll = 0; poll < schedule.polls && !ended; ++poll) {
    hostos::sleeper().sleep_for(schedule.poll_interval);
    // A failed query counts as "still running": the kill and the last query settle it.
    if (auto status = children.try_wait(*child); status) ended = *status;
  }
  if (!ended) {
    if (auto killed = children.kill(*child); !killed) {
      QEL_DEBUG(TARGET, "{} at {}:{}", killed.error().message(), __FILE__, __LINE__);
    }
  }
  hostos::sleeper().sleep_for(AFTER_KILL);
  if (ended) {
    log_exit(*ended);
  } else {
    report_killed_child(children, *child);
  }
}

}  // namespace lumbra::common::hwcodec
