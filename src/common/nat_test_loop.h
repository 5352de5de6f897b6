// The NAT-type test's thread: one at a time; with a proxy or forced WebSocket the type is
// SYMMETRIC without probing; otherwise probe attempts with growing pauses (1, 3, 7, ... 255
// steps, then 300 steps for ever) until a type is stored. A step is one second, shorter in
// tests and in the diagnostic tool.
#pragma once

#include <atomic>
#include <chrono>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::common {

// True while a NAT-test thread does its work.
extern std::atomic<bool> NAT_TEST_IN_PROGRESS;
extern qel_common::ProcessWide<std::chrono::milliseconds> NAT_TEST_STEP;

// One probe attempt, on an event loop of its own: true when it stored a NAT type, false when
// it found none, or the error that ended it.
using NatProbeAttempt = qel_common::Result<bool> (*)();

// The thread's body; returns at once when another NAT-test thread is at work.
void nat_test_thread(NatProbeAttempt attempt);

}  // namespace libtessavar::common
