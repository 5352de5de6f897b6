// For test programs that may be started as the hardware-codec check's child: call
// `act_as_check_child_if_asked(argc, argv)` first thing in `main`. When the first argument is
// the check's, the process ends the way the variable QEL_TEST_CHECK_CHILD asks, so a test can
// supervise a child that exits, hangs or crashes:
//   "exit:N"  exits with status N;
//   "hang"    sleeps (60 s at most, so a lost child still ends), then exits 0;
//   "crash"   dies of SIGSEGV, without a core file;
//   anything else, or unset: exits 0 at once, as the service does.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "libs/lumbra/src/common/hwcodec/check_process.h"

namespace lumbra::common::hwcodec::testing {

inline constexpr char CHECK_CHILD_VARIABLE[] = "QEL_TEST_CHECK_CHILD";

inline void act_as_check_child_if_asked(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != CHECK_HWCODEC_CONFIG_ARG) return;
  const char* value = std::getenv(CHECK_CHILD_VARIABLE);
  const std::string_view asked = value != nullptr ? value : "";
  if (asked.starts_with("exit:")) ::_exit(std::atoi(value + 5));
  if (asked == "hang") {
    ::sleep(60);
    ::_exit(0);
  }
  if (asked == "crash") {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
  }
  ::_exit(0);
}

}  // namespace lumbra::common::hwcodec::testing
