// Starting and supervising the hardware-codec check: this program's own executable run as a
// child with "--check-hwcodec-config", at most once per process, killed when it runs too long.
// Its findings come back over the local channel as a record (hwcodec_config.h); here only its
// end is logged. The dispatcher calls `start_check_process`.
#pragma once

#include <chrono>
#include <string_view>

namespace lumbra::common::hwcodec {

// The one argument the check's child is started with. Every program that hosts the dispatcher
// must end at once, before anything else, when started with it.
inline constexpr std::string_view CHECK_HWCODEC_CONFIG_ARG = "--check-hwcodec-config";

// How long the child may run: `polls` pauses of `poll_interval`, after each of which it is
// asked whether it has ended; then it is killed.
struct CheckSchedule {
  int polls = 30;
  std::chrono::milliseconds poll_interval{1000};
};

// Starts the check on a detached thread and returns at once, unless it is not wanted (below).
// Only the first call that gets so far in the life of the process starts one; a thread that
// cannot be started ends the process. May be called from any thread.
void start_check_process();

// Whether the check is wanted now: "enable-hwcodec" is not exactly "N" and no record has been
// accepted yet.
bool check_process_wanted();

// The check thread's work, run on the calling thread: start the child, supervise it by
// `schedule`, and log how it ended. Reports nothing to the caller; touches no shared state.
void run_check_process(const CheckSchedule& schedule);

}  // namespace lumbra::common::hwcodec
