// Peer credentials of the test's choosing, the same for every socket:
//   hostos::testing::Override<hostos::PeerCredentials> peer(
//       std::make_unique<FakePeerCredentials>(/*pid=*/4242, /*uid=*/501));
#pragma once

#include <cstdint>
#include <optional>

#include "libs/hostos/peer_credentials.h"

namespace hostos::testing {

class FakePeerCredentials : public PeerCredentials {
 public:
  FakePeerCredentials(std::optional<uint32_t> pid, std::optional<uint32_t> uid)
      : pid_(pid), uid_(uid) {}

  std::optional<uint32_t> peer_pid(int) override { return pid_; }
  std::optional<uint32_t> peer_uid(int) override { return uid_; }

 private:
  std::optional<uint32_t> pid_;
  std::optional<uint32_t> uid_;
};

}  // namespace hostos::testing
