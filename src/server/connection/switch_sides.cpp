/*
 * Stores handed-out side-switch UUIDs in one map and confirms UUIDs against another, the pending
 * one. A confirmation first drops expired entries, then matches and removes the peer's entry under
 * the same lock, so a UUID can be confirmed once only.
 */
#include "src/server/connection/switch_sides.h"

#include <utility>

namespace libtessavar::server::connection {
namespace {

constexpr std::chrono::seconds kPendingLifetime{10};

}  // namespace

void insert_switch_sides_uuid(std::string peer_id, common::Uuid uuid) {
  const MonotonicTime now = std::chrono::steady_clock::now();
  SWITCH_SIDES_UUIDS.write([&](SwitchSidesUuidMap& uuids) {
    uuids.insert_or_assign(std::move(peer_id), SwitchSidesEntry{now, uuid});
  });
}

bool remove_pending_switch_sides_uuid(std::string_view peer_id, const common::Uuid& uuid) {
  const MonotonicTime now = std::chrono::steady_clock::now();
  return PENDING_SWITCH_SIDES_UUIDS.write(
      [&](SwitchSidesUuidMap& uuids) { return take_fresh_uuid(uuids, peer_id, uuid, now); });
}

bool take_fresh_uuid(SwitchSidesUuidMap& uuids, std::string_view peer_id, const common::Uuid& uuid,
                     MonotonicTime now) {
  std::erase_if(uuids, [&](const auto& item) {
    const MonotonicTime at = item.second.at;
    // At 9999 ms an entry stays, at 10 s it goes. One stored by another thread after `now` was
    // read counts as fresh.
    return at <= now && now - at >= kPendingLifetime;
  });
  // The map's transparent comparison lets a string_view be looked up without building a string.
  auto it = uuids.find(peer_id);
  if (it == uuids.end() || it->second.uuid != uuid) return false;
  uuids.erase(it);
  return true;
}

}  // namespace libtessavar::server::connection
