#include "src/ui_interface/ui_interface.h"

#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::ui_interface {
namespace {

using qel_common::config::SettingsMap;

// The merged option map the snapshot is taken from. The store's merged reader (fallback,
// stored, forced; a later layer winning) takes this function's place once it exists; until
// then the stored layer is left out.
SettingsMap merged_options() {
  SettingsMap merged = qel_common::config::FALLBACK_OPTIONS.get();
  for (auto& [key, value] : qel_common::config::FORCED_OPTIONS.get()) merged[key] = value;
  return merged;
}

constinit qel_common::ProcessWide<SettingsMap> UI_OPTIONS_SNAPSHOT{merged_options};

}  // namespace

std::string get_option(std::string_view key) {
  return UI_OPTIONS_SNAPSHOT.read([&](const SettingsMap& options) {
    auto found = options.find(std::string(key));
    return found == options.end() ? std::string() : found->second;
  });
}

}  // namespace libtessavar::ui_interface
