// The UUIDs of the side-switch handshake, per peer id: those the service handed out
// (SWITCH_SIDES_UUIDS) and those a peer may still confirm (PENDING_SWITCH_SIDES_UUIDS). The
// dispatcher's side-switch cases use them; the code that fills the pending map lies outside
// this system, so here it stays empty.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "libs/qel_common/src/process_wide.h"
#include "src/common/uuid.h"

namespace libtessavar::server::connection {

using MonotonicTime = std::chrono::steady_clock::time_point;

struct SwitchSidesEntry {
  MonotonicTime at;  // when it was stored
  common::Uuid uuid;
};

// From peer id to its entry.
using SwitchSidesUuidMap = std::map<std::string, SwitchSidesEntry, std::less<>>;

inline constinit qel_common::ProcessWide<SwitchSidesUuidMap> SWITCH_SIDES_UUIDS;
inline constinit qel_common::ProcessWide<SwitchSidesUuidMap> PENDING_SWITCH_SIDES_UUIDS;

// Remembers `uuid` as handed out to `peer_id` now, replacing the peer's earlier entry.
void insert_switch_sides_uuid(std::string peer_id, common::Uuid uuid);

// Whether `peer_id` confirmed a pending UUID in time; a confirmed UUID is forgotten.
bool remove_pending_switch_sides_uuid(std::string_view peer_id, const common::Uuid& uuid);

// The check behind remove_pending_switch_sides_uuid, run with the map's lock held: first
// forgets every entry 10 or more whole seconds old at `now` (an entry dated after `now`
// stays); then, when `peer_id`'s entry holds `uuid`, removes it and gives true. An entry with
// another UUID stays.
bool take_fresh_uuid(SwitchSidesUuidMap& uuids, std::string_view peer_id, const common::Uuid& uuid,
                     MonotonicTime now);

}  // namespace libtessavar::server::connection
