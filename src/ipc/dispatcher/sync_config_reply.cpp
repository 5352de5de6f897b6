#include "src/ipc/dispatcher/sync_config_reply.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "libs/qel_common/src/config/config_state.h"
#include "src/ipc/messages/data_json.h"

namespace libtessavar::ipc {
namespace {

using qel_common::config::STORED_CONFIG;
using qel_common::config::STORED_CONFIG2;

struct KeptReply {
  uint64_t config_generation = 0;
  uint64_t config2_generation = 0;
  std::shared_ptr<const std::string> text;  // none until the first fetch
};

std::mutex kept_mu;
// Leaked on purpose, as the records are: connections may still fetch while the process exits.
KeptReply& kept() {
  static KeptReply* reply = new KeptReply;  // guarded by kept_mu
  return *reply;
}

}  // namespace

std::shared_ptr<const std::string> sync_config_reply() {
  const uint64_t config_generation = STORED_CONFIG.generation();
  const uint64_t config2_generation = STORED_CONFIG2.generation();
  {
    std::lock_guard lock(kept_mu);
    const KeptReply& reply = kept();
    if (reply.text && reply.config_generation == config_generation &&
        reply.config2_generation == config2_generation) {
      return reply.text;
    }
  }
  // Each record is copied with the generation it had then: the text is kept under those, so a
  // write after the copy makes it stale at once.
  auto [config, made_at] = STORED_CONFIG.get_with_generation();
  auto [config2, made_at2] = STORED_CONFIG2.get_with_generation();
  auto text = std::make_shared<const std::string>(
      to_json(Data(data::SyncConfig{std::pair(std::move(config), std::move(config2))})));
  std::lock_guard lock(kept_mu);
  kept() = KeptReply{made_at, made_at2, text};
  return text;
}

}  // namespace libtessavar::ipc
