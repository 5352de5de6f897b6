#include "src/privacy_mode/registry.h"

#include <memory>
#include <unordered_map>

#include "libs/hostos/main_queue.h"
#include "libs/qel_common/src/process_wide.h"
#include "src/privacy_mode/macos/privacy_mode_impl.h"
#include "src/privacy_mode/privacy_mode.h"
#include "src/ui_interface/ui_interface.h"

namespace libtessavar::privacy_mode {
namespace {

using Creator = testing::PrivacyModeCreator;
using Factories = std::unordered_map<std::string_view, Creator>;
using ActiveImpl = std::unique_ptr<PrivacyMode>;

Factories builtin_factories() {
  return {{macos::PRIVACY_MODE_IMPL, macos::create_privacy_mode_impl}};
}

constinit qel_common::ProcessWide<Factories> PRIVACY_MODE_FACTORIES{builtin_factories};

// Runs before anyone holds the active slot's lock, and takes the factory map's lock alone.
ActiveImpl first_impl() {
  std::string key = ui_interface::get_option("privacy-mode-impl-key");
  // An option that is empty or names something else falls back to the default, so a creator added
  // under a further key is reached only through switch_privacy_mode.
  if (key != macos::PRIVACY_MODE_IMPL) key = PRIVACY_MODE_DEFAULT_KEY;
  return PRIVACY_MODE_FACTORIES.read([&](const Factories& factories) -> ActiveImpl {
    auto it = factories.find(key);
    // Creators get the key stored in the map, not the local `key`, whose text ends with this
    // function.
    return it == factories.end() ? nullptr : it->second(it->first);
  });
}

// Locked on the main thread only. The back end's calls, made elsewhere, wait for the main queue
// (native_blackout.h), and a caller on the main thread waiting for this lock meanwhile would
// never run it; so callers elsewhere hand their whole step to the main queue instead.
constinit qel_common::ProcessWide<ActiveImpl> ACTIVE_PRIVACY_MODE_IMPL{first_impl};

}  // namespace

void switch_privacy_mode(std::string_view key) {
  // Run by the main thread: see ACTIVE_PRIVACY_MODE_IMPL.
  hostos::main_queue().sync([&] {
    // Lock order: the active slot, then the factory map.
    ACTIVE_PRIVACY_MODE_IMPL.write([&](ActiveImpl& active) {
      if (active && active->get_impl_key() == key) return;
      PRIVACY_MODE_FACTORIES.read([&](const Factories& factories) {
        auto it = factories.find(key);
        if (it == factories.end()) return;
        ActiveImpl replaced = std::exchange(active, it->second(it->first));
        replaced.reset();  // turns privacy mode off
      });
    });
  });
}

std::optional<qel_common::Result<void>> turn_off_privacy(int32_t conn_id,
                                                         std::optional<PrivacyModeState> state) {
  std::optional<qel_common::Result<void>> result;
  // Run by the main thread: see ACTIVE_PRIVACY_MODE_IMPL.
  hostos::main_queue().sync([&] {
    result = ACTIVE_PRIVACY_MODE_IMPL.write(
        [&](ActiveImpl& active) -> std::optional<qel_common::Result<void>> {
          if (!active) return std::nullopt;
          return active->turn_off_privacy(conn_id, state);
        });
  });
  return result;
}

namespace testing {
void add_privacy_mode_factory(std::string_view key, PrivacyModeCreator creator) {
  // An existing creator under `key` is overwritten; a back end already active stays as it is until
  // the next switch.
  PRIVACY_MODE_FACTORIES.write([&](Factories& factories) { factories[key] = creator; });
}
}  // namespace testing

}  // namespace libtessavar::privacy_mode
