#include "src/privacy_mode/registry.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "src/privacy_mode/macos/privacy_mode_impl.h"
#include "src/privacy_mode/privacy_mode.h"
#include "src/ui_interface/ui_interface.h"

namespace libtessavar::privacy_mode {
namespace {

using Creator = std::unique_ptr<PrivacyMode> (*)(std::string_view impl_key);

struct Factories {
  std::mutex mutex;
  std::unordered_map<std::string_view, Creator> creators;  // guarded by mutex
};

// Process-wide objects are leaked: threads may still use them during exit.
Factories& privacy_mode_factories() {
  static Factories& factories = *new Factories{
      {}, {{macos::PRIVACY_MODE_IMPL, macos::create_privacy_mode_impl}}};
  return factories;
}

struct ActiveSlot {
  std::mutex mutex;
  std::unique_ptr<PrivacyMode> impl;  // guarded by mutex
};

// Takes the factory lock alone, before anyone takes the active slot's lock.
std::unique_ptr<PrivacyMode> make_first_impl() {
  std::string key = ui_interface::get_option("privacy-mode-impl-key");
  if (key != macos::PRIVACY_MODE_IMPL) key = PRIVACY_MODE_DEFAULT_KEY;
  Factories& factories = privacy_mode_factories();
  std::lock_guard lock(factories.mutex);
  auto it = factories.creators.find(key);
  return it == factories.creators.end() ? nullptr : it->second(it->first);
}

ActiveSlot& active_privacy_mode_impl() {
  static ActiveSlot& slot = *new ActiveSlot{{}, make_first_impl()};
  return slot;
}

}  // namespace

void switch_privacy_mode(std::string_view key) {
  ActiveSlot& active = active_privacy_mode_impl();
  std::unique_lock active_lock(active.mutex);
  if (active.impl && active.impl->get_impl_key() == key) return;
  Factories& factories = privacy_mode_factories();
  std::unique_lock factories_lock(factories.mutex);
  auto it = factories.creators.find(key);
  if (it == factories.creators.end()) return;
  std::unique_ptr<PrivacyMode> replaced = std::move(active.impl);
  active.impl = it->second(it->first);
  replaced.reset();  // turns privacy mode off
  // The active slot is released first, then the factory map.
  active_lock.unlock();
  factories_lock.unlock();
}

std::optional<qel_common::Result<void>> turn_off_privacy(int32_t conn_id,
                                                         std::optional<PrivacyModeState> state) {
  ActiveSlot& active = active_privacy_mode_impl();
  std::lock_guard lock(active.mutex);
  if (!active.impl) return std::nullopt;
  return active.impl->turn_off_privacy(conn_id, state);
}

}  // namespace libtessavar::privacy_mode
