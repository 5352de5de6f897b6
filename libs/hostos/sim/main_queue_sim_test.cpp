#include "libs/hostos/sim/main_queue_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libs/hostos/testing/simulated_platform.h"

namespace hostos::sim {
namespace {

using std::chrono::milliseconds;

TEST(SimMainQueue, QueuedWork_RunsOnlyWhenPumped_InOrder) {
  testing::SimulatedPlatform platform;
  std::vector<int> ran;
  main_queue().async([&] { ran.push_back(1); });
  main_queue().async([&] {
    ran.push_back(2);
    main_queue().async([&] { ran.push_back(4); });  // queued by queued work: same pump
  });
  main_queue().async([&] { ran.push_back(3); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(platform.pump(), 4u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(platform.pump(), 0u);
}

TEST(SimMainQueue, DelayedWork_RunsAtItsVirtualTime_EqualTimesInQueueOrder) {
  testing::SimulatedPlatform platform;
  std::vector<std::string> ran;
  auto start = platform.monotonic().now();
  auto at = [&](const char* name) {
    // Copies name because at has returned, and its parameter is gone, by the time the work runs;
    // the other captures are locals of the test.
    return [&, name] {
      auto since = std::chrono::duration_cast<milliseconds>(platform.monotonic().now() - start);
      ran.push_back(std::string(name) + "@" + std::to_string(since.count()));
    };
  };
  main_queue().after(milliseconds(300), at("c"));
  main_queue().after(milliseconds(200), at("a"));
  main_queue().after(milliseconds(200), at("b"));
  EXPECT_EQ(platform.pump(), 0u);  // nothing due yet
  // Stops one millisecond short of the two 200 ms timers; the next step lands exactly on their due
  // time, which already counts as due.
  platform.advance(milliseconds(199));
  EXPECT_TRUE(ran.empty());
  platform.advance(milliseconds(1));
  EXPECT_EQ(ran, (std::vector<std::string>{"a@200", "b@200"}));
  // Work that a timer queues anew runs when its own time comes within the same advance.
  main_queue().after(milliseconds(50), [&] { main_queue().after(milliseconds(50), at("d")); });
  // The 50 ms timer set at 200 runs at 250 and sets d for 300. That equals c's due time, but c has
  // the lower sequence number and goes first.
  platform.advance(milliseconds(1000));
  EXPECT_EQ(ran, (std::vector<std::string>{"a@200", "b@200", "c@300", "d@300"}));
  EXPECT_EQ(platform.main_queue().timers(), 0u);
}

// A timer is runnable from its due time, queued work from when it was queued: a timer that fell
// due before a block was queued runs before it (code waiting for that block must not count on
// the timer running later), and after blocks queued before its time.
TEST(SimMainQueue, DueTimersAndQueuedWork_RunInTheOrderTheyBecameRunnable) {
  testing::SimulatedPlatform platform;
  std::vector<std::string> ran;
  auto note = [&](const char* name) { return [&ran, name] { ran.push_back(name); }; };
  main_queue().async(note("queued at 0"));
  main_queue().after(milliseconds(100), note("due at 100"));
  main_queue().after(milliseconds(200), note("due at 200"));
  platform.monotonic().advance(milliseconds(150));
  main_queue().async(note("queued at 150"));
  main_queue().after(milliseconds(0), note("due at 150, asked for after it"));
  EXPECT_EQ(platform.pump(), 4u);
  EXPECT_EQ(ran, (std::vector<std::string>{"queued at 0", "due at 100", "queued at 150",
                                           "due at 150, asked for after it"}));
  EXPECT_EQ(platform.main_queue().timers(), 1u);
}

TEST(SimMainQueue, SyncFromAnotherThread_WaitsForThePump) {
  testing::SimulatedPlatform platform;
  EXPECT_TRUE(main_queue().is_main_thread());
  std::atomic<bool> done{false};
  // Both plain flags start at the value the test rejects, and are checked only after join; done is
  // atomic because the loop reads it while the worker runs.
  bool worker_is_main = true;
  bool ran_on_main = false;
  std::thread worker([&] {
    worker_is_main = main_queue().is_main_thread();
    main_queue().sync([&] { ran_on_main = main_queue().is_main_thread(); });
    done = true;
  });
  // Bounded at about 10 s: the worker needs one pump once its work is queued.
  for (int i = 0; i < 10000 && !done; ++i) {
    platform.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(worker_is_main);
  EXPECT_TRUE(ran_on_main);
}

TEST(SimMainQueue, SyncOnTheMainThread_RunsAtOnce) {
  testing::SimulatedPlatform platform;
  bool ran = false;
  main_queue().sync([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(platform.main_queue().queued(), 0u);
}

}  // namespace
}  // namespace hostos::sim
