// Counts the NAT-type tests that `CheckTestNatType` starts instead of starting them, for the
// tests of the guard and of the dispatcher cases that hold it: the real test's detached
// threads would outlive the test that started them.
#pragma once

#include <atomic>

#include "src/common/nat_test_start.h"

namespace libtessavar::common::testing {

// One at a time: the count is shared.
class CountedNatTestStarts {
 public:
  CountedNatTestStarts() : previous_(NAT_TEST_START.get()) {
    starts_.store(0);
    NAT_TEST_START.set([] { starts_.fetch_add(1); });
  }
  ~CountedNatTestStarts() { NAT_TEST_START.set(previous_); }
  CountedNatTestStarts(const CountedNatTestStarts&) = delete;
  CountedNatTestStarts& operator=(const CountedNatTestStarts&) = delete;

  int count() const { return starts_.load(); }

 private:
  static inline std::atomic<int> starts_{0};
  void (*previous_)();
};

}  // namespace libtessavar::common::testing
