// Who is at the other end of a connected local socket, as the kernel recorded it when the peer
// connected: its process id and its effective user id. The IPC server's peer checks trust
// nothing else; tests replace the answers through hostos::testing::Override.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "libs/hostos/service_slot.h"

namespace hostos {

class PeerCredentials {
 public:
  virtual ~PeerCredentials() = default;
  static std::unique_ptr<PeerCredentials> create();

  // The peer's process id; absent when the query fails or names no process (0 or less).
  virtual std::optional<uint32_t> peer_pid(int socket_fd) = 0;
  // The peer's effective user id; absent when the query fails.
  virtual std::optional<uint32_t> peer_uid(int socket_fd) = 0;
};

inline PeerCredentials& peer_credentials() { return ServiceSlot<PeerCredentials>::get(); }

}  // namespace hostos
