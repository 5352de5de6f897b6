/*
 * Launches the network tests on detached threads and launches them again when a guard's lifetime
 * has changed whether connections are direct.
 */
#include "src/common/nat_test_start.h"

#include <thread>

#include "libs/qel_common/src/config/config.h"
#include "src/common/nat_probe.h"
#include "src/common/nat_test_loop.h"
#include "src/common/public_ipv6.h"

namespace libtessavar::common {

using qel_common::config::Config;

void test_nat_type() {
  test_ipv6_sync();
  std::thread([] { nat_test_thread(nat_probe_attempt); }).detach();
}

// The lambda only returns the pointer and starts nothing; the destructor's first `()` belongs to
// `get`, the second runs the function.
qel_common::ProcessWide<void (*)()> NAT_TEST_START([]() -> void (*)() { return test_nat_type; });

CheckTestNatType::CheckTestNatType() : direct_(connects_directly()) {}

CheckTestNatType::~CheckTestNatType() {
  if (connects_directly() != direct_) NAT_TEST_START.get()();
}

bool CheckTestNatType::connects_directly() {
  return !Config::get_socks() && Config::get_option("allow-websocket") != "Y";
}

}  // namespace libtessavar::common
