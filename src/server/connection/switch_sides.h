// The UUIDs of the side-switch handshake, per peer id: those the service handed out
// (SWITCH_SIDES_UUIDS) and those a peer may still confirm (PENDING_SWITCH_SIDES_UUIDS). The
// dispatcher's side-switch cases use them; the code that moves a handed-out UUID to the
// pending map lies outside this system, so here the pending map stays empty.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "src/common/uuid.h"

namespace libtessavar::server::connection {

using MonotonicTime = std::chrono::steady_clock::time_point;

// A map from peer id to (time of insertion, UUID). May be used from any thread; each call
// holds the map's lock only for itself.
class SwitchSidesUuids {
 public:
  // Stores the entry of `peer_id`, replacing an earlier one.
  void insert(std::string peer_id, MonotonicTime at, common::Uuid uuid);

  // First forgets every entry 10 or more whole seconds old at `now` (an entry dated after
  // `now` stays). Then, when `peer_id`'s entry holds `uuid`, removes it and gives true; an
  // entry with another UUID stays.
  bool remove_if_fresh(std::string_view peer_id, const common::Uuid& uuid, MonotonicTime now);

 private:
  struct Entry {
    MonotonicTime at;
    common::Uuid uuid;
  };

  std::mutex mu_;
  std::map<std::string, Entry, std::less<>> entries_;  // guarded by mu_
};

SwitchSidesUuids& SWITCH_SIDES_UUIDS();
SwitchSidesUuids& PENDING_SWITCH_SIDES_UUIDS();

// Remembers `uuid` as handed out to `peer_id` now.
void insert_switch_sides_uuid(std::string peer_id, common::Uuid uuid);

// Whether `peer_id` confirmed a pending UUID in time; a confirmed UUID is forgotten.
bool remove_pending_switch_sides_uuid(std::string_view peer_id, const common::Uuid& uuid);

}  // namespace libtessavar::server::connection
