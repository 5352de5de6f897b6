// Starting the NAT-type test: `test_nat_type` starts the IPv6 test and the NAT-test thread,
// and `CheckTestNatType`, the guard the dispatcher holds around proxy and option writes,
// starts it when the way of connecting (direct, or through a proxy or WebSocket) has changed.
#pragma once

#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::common {

// Starts the IPv6 thread and then the NAT-test thread, both detached; returns at once.
void test_nat_type();

// What a guard starts: `test_nat_type`. Tests put a counter in its place, since the real
// threads outlive any test.
extern qel_common::ProcessWide<void (*)()> NAT_TEST_START;

// Lives for one dispatcher case, on that case's thread. The way of connecting is direct when
// no proxy is set and "allow-websocket" is not exactly "Y"; a change from one proxy to another
// keeps the way and starts nothing.
class CheckTestNatType {
 public:
  CheckTestNatType();
  // Starts the NAT-type test when the way of connecting differs from the one at creation.
  ~CheckTestNatType();
  CheckTestNatType(const CheckTestNatType&) = delete;
  CheckTestNatType& operator=(const CheckTestNatType&) = delete;

 private:
  static bool connects_directly();

  bool direct_;
};

}  // namespace libtessavar::common
