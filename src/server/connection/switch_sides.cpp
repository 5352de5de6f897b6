#include "src/server/connection/switch_sides.h"

#include <utility>

namespace libtessavar::server::connection {
namespace {

constexpr std::chrono::seconds kPendingLifetime{10};

}  // namespace

void SwitchSidesUuids::insert(std::string peer_id, MonotonicTime at, common::Uuid uuid) {
  std::lock_guard lock(mu_);
  entries_.insert_or_assign(std::move(peer_id), Entry{at, uuid});
}

bool SwitchSidesUuids::remove_if_fresh(std::string_view peer_id, const common::Uuid& uuid,
                                       MonotonicTime now) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& item) {
    const MonotonicTime at = item.second.at;
    return at <= now && now - at >= kPendingLifetime;
  });
  auto it = entries_.find(peer_id);
  if (it == entries_.end() || it->second.uuid != uuid) return false;
  entries_.erase(it);
  return true;
}

SwitchSidesUuids& SWITCH_SIDES_UUIDS() {
  static auto* uuids = new SwitchSidesUuids();  // leaked: connections may run at exit
  return *uuids;
}

SwitchSidesUuids& PENDING_SWITCH_SIDES_UUIDS() {
  static auto* uuids = new SwitchSidesUuids();  // leaked: connections may run at exit
  return *uuids;
}

void insert_switch_sides_uuid(std::string peer_id, common::Uuid uuid) {
  SWITCH_SIDES_UUIDS().insert(std::move(peer_id), std::chrono::steady_clock::now(), uuid);
}

bool remove_pending_switch_sides_uuid(std::string_view peer_id, const common::Uuid& uuid) {
  return PENDING_SWITCH_SIDES_UUIDS().remove_if_fresh(peer_id, uuid,
                                                      std::chrono::steady_clock::now());
}

}  // namespace libtessavar::server::connection
