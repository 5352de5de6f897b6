// For tests of what raises the restart requests (the rendezvous mediator's two flags and the
// audio service's): they start down and are down again when the guard goes, since the product
// only ever raises them and later tests of the same process expect them down.
#pragma once

#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service/audio_service.h"

namespace libtessavar::rendezvous_mediator::testing {

class LoweredRestartFlags {
 public:
  LoweredRestartFlags() { lower(); }
  ~LoweredRestartFlags() { lower(); }
  LoweredRestartFlags(const LoweredRestartFlags&) = delete;
  LoweredRestartFlags& operator=(const LoweredRestartFlags&) = delete;

  static void lower() {
    for (auto& flag : MEDIATOR_RESTART_FLAGS) flag.store(false);
    server::audio_service::AUDIO_RESTART_REQUESTED.store(false);
  }
};

}  // namespace libtessavar::rendezvous_mediator::testing
