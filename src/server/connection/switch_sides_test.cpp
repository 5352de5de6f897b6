#include "src/server/connection/switch_sides.h"

#include <gtest/gtest.h>

namespace libtessavar::server::connection {
namespace {

using common::Uuid;
using std::chrono::milliseconds;
using std::chrono::seconds;

const MonotonicTime kStart = MonotonicTime() + std::chrono::hours(1);

TEST(SwitchSidesUuids, Confirmation_ByAgeAndUuid) {
  struct Row {
    const char* name;
    std::chrono::steady_clock::duration age;  // negative: dated after the check
    bool same_uuid;
    bool confirmed;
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
    SwitchSidesUuids uuids;
    const Uuid held = Uuid::new_v4();
    uuids.insert("peer", kStart, held);
    const MonotonicTime now = kStart + row.age;

    EXPECT_EQ(uuids.remove_if_fresh("peer", row.same_uuid ? held : Uuid::new_v4(), now),
              row.confirmed);
    // Whether the entry is still there: only it could confirm `held` now.
    EXPECT_EQ(uuids.remove_if_fresh("peer", held, now), row.kept);
  }
}

TEST(SwitchSidesUuids, Check_ForgetsOldEntriesOfOtherPeersToo) {
  SwitchSidesUuids uuids;
  const Uuid old_one = Uuid::new_v4();
  uuids.insert("old", kStart, old_one);
  EXPECT_FALSE(uuids.remove_if_fresh("unknown", Uuid::new_v4(), kStart + seconds(10)));
  // Back at a time when the entry would still be fresh: it is gone all the same.
  EXPECT_FALSE(uuids.remove_if_fresh("old", old_one, kStart));
}

TEST(SwitchSidesUuids, LaterInsert_ReplacesThePeersEntry) {
  SwitchSidesUuids uuids;
  const Uuid first = Uuid::new_v4();
  const Uuid second = Uuid::new_v4();
  uuids.insert("peer", kStart, first);
  uuids.insert("peer", kStart, second);
  EXPECT_FALSE(uuids.remove_if_fresh("peer", first, kStart));
  EXPECT_TRUE(uuids.remove_if_fresh("peer", second, kStart));
}

TEST(SwitchSidesUuid, HandedOutUuid_IsNotPending) {
  const Uuid uuid = Uuid::new_v4();
  insert_switch_sides_uuid("peer", uuid);
  EXPECT_FALSE(remove_pending_switch_sides_uuid("peer", uuid));
  EXPECT_TRUE(SWITCH_SIDES_UUIDS().remove_if_fresh("peer", uuid, std::chrono::steady_clock::now()));
}

}  // namespace
}  // namespace libtessavar::server::connection
