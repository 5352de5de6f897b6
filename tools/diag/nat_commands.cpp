// The NAT-type test's commands: nat-attempt runs one probe attempt and nat-test the whole test
// with its pauses, against the rendezvous server of --rendezvous-host; both then print what
// the configuration holds.
#include <chrono>
#include <cstdio>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/host_port_rules.h"
#include "src/common/nat_probe.h"
#include "src/common/nat_test_loop.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

using qel_common::Result;
using qel_common::config::Config;

// Both commands call this last, so the values are those the configuration holds once the attempt
// or the test has returned.
void print_stored() {
  std::printf("nat_type=%d\nserial=%d\nrendezvous-servers=%s\nlocal-ip-addr=%s\n",
              Config::get_nat_type(), Config::get_serial(),
              Config::get_option("rendezvous-servers").c_str(),
              Config::get_option("local-ip-addr").c_str());
}

Result<void> nat_attempt(const Command& self, std::span<const std::string> args) {
  if (!args.empty()) return usage_error(self);
  // There are three outcomes. The test of stored asks whether the attempt gave a value at all, so
  // a value of false prints result=false and not an error. An error is printed too, and the
  // command still succeeds.
  const Result<bool> stored = libtessavar::common::nat_probe_attempt();
  if (stored) {
    std::printf("result=%s\n", *stored ? "true" : "false");
  } else {
    std::printf("result=error: %s\n", stored.error().message().c_str());
  }
  print_stored();
  return {};
}

Result<void> nat_test(const Command& self, std::span<const std::string> args) {
  if (!args.empty()) {
    const auto ms = args.size() == 2 && args[0] == "--step-ms"
                        ? qel_common::parse_signed_i32(args[1])
                        : std::nullopt;
    if (!ms || *ms < 0) return usage_error(self);
    libtessavar::common::NAT_TEST_STEP.set(std::chrono::milliseconds(*ms));
  }
  libtessavar::common::nat_test_thread(libtessavar::common::nat_probe_attempt);
  print_stored();
  return {};
}

const CommandRegistration NAT_ATTEMPT({"nat-attempt", "", nat_attempt});
const CommandRegistration NAT_TEST({"nat-test", "[--step-ms MS]", nat_test});

}  // namespace
}  // namespace diag
