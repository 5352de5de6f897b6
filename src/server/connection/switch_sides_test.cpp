/*
 * Tests the freshness check on local maps with made-up times, so no test has to wait for an entry
 * to age. A table varies age and UUID for one peer, a second test looks at the entries of other
 * peers, and the last goes through the process-wide maps.
 */
#include "src/server/connection/switch_sides.h"

#include <gtest/gtest.h>

namespace libtessavar::server::connection {
namespace {

using common::Uuid;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An hour past the clock's epoch, so the row that checks 30 seconds before this time still uses a
// time after the epoch.
const MonotonicTime kStart = MonotonicTime() + std::chrono::hours(1);

TEST(TakeFreshUuid, Confirmation_ByAgeAndUuid) {
  struct Row {
    const char* name;
    std::chrono::steady_clock::duration age;  // negative: dated after the check
    bool same_uuid;
    bool confirmed;
    // Whether the peer's entry is still in the map afterwards; it goes when confirmed or too old,
    // and stays on a mere UUID mismatch.
    bool kept;
  };
  const Row rows[] = {
      {"fresh and matching", seconds(0), true, true, false},
      {"just under ten seconds", milliseconds(9999), true, true, false},
      {"ten seconds old", seconds(10), true, false, false},
      {"other uuid stays", seconds(1), false, false, true},
      {"other uuid, too old", seconds(11), false, false, false},
      {"dated in the future stays", -seconds(30), false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Uuid held = Uuid::new_v4();
    SwitchSidesUuidMap uuids{{"peer", {kStart, held}}};
    const MonotonicTime now = kStart + row.age;

    // A fresh random UUID stands for the mismatch.
    EXPECT_EQ(take_fresh_uuid(uuids, "peer", row.same_uuid ? held : Uuid::new_v4(), now),
              row.confirmed);
    EXPECT_EQ(uuids.contains("peer"), row.kept);
  }
}

TEST(TakeFreshUuid, Check_ForgetsOldEntriesOfOtherPeersToo) {
  SwitchSidesUuidMap uuids{{"old", {kStart, Uuid::new_v4()}},
                           {"young", {kStart + seconds(5), Uuid::new_v4()}}};
  // At this time "old" is exactly 10 seconds old and "young" is 5. The lookup fails because
  // "unknown" has no entry, yet the expired one is dropped all the same.
  EXPECT_FALSE(take_fresh_uuid(uuids, "unknown", Uuid::new_v4(), kStart + seconds(10)));
  EXPECT_FALSE(uuids.contains("old"));
  EXPECT_TRUE(uuids.contains("young"));
}

TEST(SwitchSidesUuid, HandedOutUuid_ReplacesTheOldOne_AndIsNotPending) {
  const Uuid first = Uuid::new_v4();
  const Uuid second = Uuid::new_v4();
  insert_switch_sides_uuid("peer", first);
  insert_switch_sides_uuid("peer", second);

  // Handing out fills only SWITCH_SIDES_UUIDS, so the same peer and UUID find nothing in the
  // pending map.
  EXPECT_FALSE(remove_pending_switch_sides_uuid("peer", second));
  SWITCH_SIDES_UUIDS.read([&](const SwitchSidesUuidMap& uuids) {
    ASSERT_EQ(uuids.size(), 1u);
    EXPECT_EQ(uuids.at("peer").uuid, second);
  });
}

}  // namespace
}  // namespace libtessavar::server::connection
