/*
 * Checks the simulated displays from both sides: changes go in through platform.displays(), while
 * the code's view is read through displays(), and the two must agree. Notifications wait in the
 * main queue until platform.pump(), so tests that expect callbacks make their changes first, pump,
 * and then compare what was recorded. Other tests cover the bounds on gamma tables, injected
 * statuses and the restore of profile tables. Each test builds its own SimulatedPlatform, so
 * plugged displays and injected errors do not carry over.
 */
#include "libs/hostos/sim/displays_sim.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "libs/hostos/testing/simulated_platform.h"

namespace hostos::sim {
namespace {

using Notes = std::vector<std::pair<DisplayId, uint32_t>>;

// The user pointer must be the Notes passed at registration, and that object has to outlive any
// pump that can still reach the callback.
void record(DisplayId display, uint32_t flags, void* user) {
  static_cast<Notes*>(user)->emplace_back(display, flags);
}

// A vector built from a size alone holds 0.0f samples, so the tables are black; n = 0 gives three
// empty tables.
GammaTables zeros(size_t n) {
  return {std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
}

TEST(SimDisplays, Reconfiguration_IsQueuedWithTheBeginFlagFirst) {
  testing::SimulatedPlatform platform;
  Notes notes;
  ASSERT_EQ(displays().register_reconfiguration_callback(record, &notes), DISPLAY_SUCCESS);
  // Three changes queue two notifications apiece, so six entries are expected after the pump.
  platform.displays().add_display({7, "UUID-7"});
  platform.displays().change_mode(7);
  platform.displays().remove_display(7);
  EXPECT_TRUE(notes.empty());  // never inside the call that made the change
  platform.pump();
  // Comparing the whole vector pins the order and the count, so a missing, extra or swapped
  // notification fails.
  EXPECT_EQ(notes, (Notes{{7, RECONFIGURATION_BEGIN},
                          {7, RECONFIGURATION_ADD},
                          {7, RECONFIGURATION_BEGIN},
                          {7, RECONFIGURATION_SET_MODE},
                          {7, RECONFIGURATION_BEGIN},
                          {7, RECONFIGURATION_REMOVE}}));
}

TEST(SimDisplays, Reconfiguration_ReachesOnlyCallbacksRegisteredWhenItRuns) {
  testing::SimulatedPlatform platform;
  Notes notes;
  ASSERT_EQ(displays().register_reconfiguration_callback(record, &notes), DISPLAY_SUCCESS);
  // Display 3 is not plugged in; this queues a bare notification without changing the online list.
  platform.displays().fire_reconfiguration(3, RECONFIGURATION_ADD);
  ASSERT_EQ(displays().remove_reconfiguration_callback(record, &notes), DISPLAY_SUCCESS);
  platform.pump();
  EXPECT_TRUE(notes.empty());
  // The first removal took the only registration of this callback and user pair, so a second one
  // has nothing to remove and reports it.
  EXPECT_EQ(displays().remove_reconfiguration_callback(record, &notes), DISPLAY_ILLEGAL_ARGUMENT);
  EXPECT_EQ(platform.displays().registered_callbacks(), 0u);
}

TEST(SimDisplays, OnlineList_InPlugOrder_AndItsInjectedError) {
  testing::SimulatedPlatform platform;
  // The stale 99 shows that the call replaces the contents of the output vector instead of
  // appending to them.
  std::vector<DisplayId> online{99};
  EXPECT_EQ(displays().online_displays(online), DISPLAY_SUCCESS);
  EXPECT_TRUE(online.empty());  // the machine starts with none
  platform.displays().add_display({5, "B"});
  platform.displays().add_display({2, std::nullopt});
  EXPECT_EQ(displays().online_displays(online), DISPLAY_SUCCESS);
  // 5 comes before 2 because it was plugged in first; the list is not sorted by id.
  EXPECT_EQ(online, (std::vector<DisplayId>{5, 2}));
  EXPECT_EQ(displays().uuid(5), "B");
  EXPECT_EQ(displays().uuid(2), std::nullopt);
  // A display that is not plugged in gives the same empty answer as display 2, which has no UUID;
  // its capacity of 0 is what tells it apart.
  EXPECT_EQ(displays().uuid(77), std::nullopt);
  EXPECT_EQ(displays().gamma_table_capacity(77), 0u);
  platform.displays().fail_online_list(DISPLAY_FAILURE);
  EXPECT_EQ(displays().online_displays(online), DISPLAY_FAILURE);
}

TEST(SimDisplays, TransferTables_ReadUpToTheCapacity_AndLoadsAreChecked) {
  testing::SimulatedPlatform platform;
  platform.displays().add_display({1, "A", 4});
  GammaTables read;
  // Capacity 4 with no tables given means the ramp 0, 1/3, 2/3, 1. Asking for 2 samples returns
  // the first two, not a ramp squeezed into two samples, which would be 0, 1.
  ASSERT_EQ(displays().get_transfer_tables(1, 2, read), DISPLAY_SUCCESS);
  EXPECT_EQ(read.red, (std::vector<float>{0.0f, 1.0f / 3}));
  // Asking for more than the display holds is no error: 256 requested, 4 returned.
  ASSERT_EQ(displays().get_transfer_tables(1, 256, read), DISPLAY_SUCCESS);
  EXPECT_EQ(read, SimDisplays::identity(4));

  struct Case {
    const char* name;
    GammaTables tables;
    DisplayStatus expected;
  };
  const Case cases[] = {
      {"fewer samples than the capacity", zeros(2), DISPLAY_SUCCESS},
      {"more samples than the capacity", zeros(5), DISPLAY_ILLEGAL_ARGUMENT},
      {"no samples", zeros(0), DISPLAY_ILLEGAL_ARGUMENT},
      {"tables of different sizes", {{0, 0}, {0}, {0, 0}}, DISPLAY_ILLEGAL_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(displays().set_transfer_tables(1, c.tables), c.expected);
  }
  // Of the four loads just the two-sample one succeeded, so the rejected ones must leave no entry.
  EXPECT_EQ(platform.displays().loads(1), (std::vector<GammaTables>{zeros(2)}));
  EXPECT_EQ(displays().set_transfer_tables(9, zeros(2)), DISPLAY_ILLEGAL_ARGUMENT);
}

TEST(SimDisplays, InjectedErrors_HitTheLoadsTheyAreMeantFor) {
  struct Case {
    FailWhen when;
    bool zero_fails;
    bool other_fails;
  };
  const Case cases[] = {{FailWhen::Always, true, true},
                        {FailWhen::ZeroTables, true, false},
                        {FailWhen::OtherTables, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.when));
    // A fresh platform for each case keeps the sticky error of one case out of the next.
    testing::SimulatedPlatform platform;
    platform.displays().add_display({1, "A", 3});
    platform.displays().fail_set(1, 1234, c.when);
    EXPECT_EQ(displays().set_transfer_tables(1, zeros(3)), c.zero_fails ? 1234 : DISPLAY_SUCCESS);
    // identity(3) is 0, 0.5, 1, so it counts as a load of other tables although its first sample
    // is 0.
    EXPECT_EQ(displays().set_transfer_tables(1, SimDisplays::identity(3)),
              c.other_fails ? 1234 : DISPLAY_SUCCESS);
  }
  testing::SimulatedPlatform platform;
  platform.displays().add_display({1, "A", 3});
  platform.displays().fail_get(1, 1003);
  GammaTables read;
  EXPECT_EQ(displays().get_transfer_tables(1, 3, read), 1003);
  platform.displays().fail_get(1, DISPLAY_SUCCESS);
  EXPECT_EQ(displays().get_transfer_tables(1, 3, read), DISPLAY_SUCCESS);
}

TEST(SimDisplays, ColorSyncRestore_LoadsEachProfile_AndIsCounted) {
  testing::SimulatedPlatform platform;
  GammaTables own{{0.1f, 0.9f}, {0.2f, 0.8f}, {0.3f, 0.7f}};
  platform.displays().add_display({1, "A", 2, own});
  platform.displays().add_display({2, "B", 2});
  // Display 2 was plugged in with the ramp 0, 1; a black profile makes the restored tables differ
  // from it.
  platform.displays().set_profile_tables(2, zeros(2));
  ASSERT_EQ(displays().set_transfer_tables(1, zeros(2)), DISPLAY_SUCCESS);
  EXPECT_TRUE(platform.displays().is_black(1));
  displays().restore_colorsync_settings();
  EXPECT_EQ(platform.displays().tables(1), own);  // the tables it was plugged in with
  EXPECT_TRUE(platform.displays().is_black(2));
  // Two displays were restored by one call, and the count goes up per call, not per display.
  EXPECT_EQ(platform.displays().colorsync_restores(), 1u);
}

}  // namespace
}  // namespace hostos::sim
