/*
 * Checks that racing first uses share one build, that work begun by a build waits for it, and that
 * a forgotten value is built again. The builds are counted across tests, so a test compares with a
 * count taken earlier.
 */
#include "libs/qel_common/src/process_wide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qel_common {
namespace {

std::atomic<int> builds{0};
constinit ProcessWide<int> counted{[] {
  ++builds;
  return 41;
}};

TEST(ProcessWide, ManyFirstUses_BuildTheValueOnce) {
  int before = builds.load();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([] { counted.write([](int& v) { v += 0; }); });
  }
  for (auto& t : threads) t.join();
  counted.write([](int& v) { ++v; });
  EXPECT_EQ(counted.get(), 42);
  EXPECT_EQ(builds.load(), before + 1);
}

// A thread started while the value is being built waits for the build instead of seeing a
// half-made value or building its own.
std::thread* started_by_build = nullptr;
std::atomic<int> seen_by_thread{0};
constinit ProcessWide<int> building{[] {
  // This thread blocks until the build has returned, so joining it in here would never end; the
  // test joins it afterwards.
  started_by_build = new std::thread([] { seen_by_thread = building.get(); });
  return 7;
}};

TEST(ProcessWide, WorkStartedByTheBuild_WaitsForIt) {
  EXPECT_EQ(building.get(), 7);
  started_by_build->join();
  EXPECT_EQ(seen_by_thread.load(), 7);
  building.write([](int& v) { v = 8; });
  EXPECT_EQ(building.get(), 8);
}

TEST(ProcessWide, ForgottenValues_AreBuiltAgainAtTheirNextUse) {
  counted.write([](int& v) { v = 5; });
  // Read after the write, which may itself build the value.
  int before = builds.load();
  testing::forget_process_wide_values();
  EXPECT_EQ(counted.get(), 41);
  EXPECT_EQ(builds.load(), before + 1);
}

}  // namespace
}  // namespace qel_common
