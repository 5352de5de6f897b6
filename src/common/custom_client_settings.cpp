#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "libs/qel_common/src/config/settings_maps.h"
#include "src/common/custom_client.h"

namespace libtessavar::common {
namespace {

using qel_common::config::SettingsMap;

// One key table's lookup map and the settings map its keys go to, display first.
using Tables = std::array<std::pair<const std::map<std::string, std::string>*, SettingsMap*>, 4>;

void enter_settings(const std::map<std::string, std::optional<std::string>>& members,
                    const Tables& tables) {
  // Members come in ascending byte order of their keys; values that are no text are skipped.
  for (const auto& [key, value] : members) {
    if (!value) continue;
    auto table = std::find_if(tables.begin(), tables.end(), [&key = key](const auto& entry) {
      return entry.first->contains(key);
    });
    if (table != tables.end()) {
      (*table->second)[table->first->at(key)] = *value;
      continue;
    }
    // A key in no table, or one written with "_": both spellings, into every map.
    std::string hyphens = key;
    std::replace(hyphens.begin(), hyphens.end(), '_', '-');
    std::string underscores = hyphens;
    std::replace(underscores.begin(), underscores.end(), '-', '_');
    for (const auto& [lookup, target] : tables) {
      (*target)[underscores] = *value;
      (*target)[hyphens] = *value;
    }
  }
}

}  // namespace

void read_custom_client_advanced_settings(const CustomValue& settings, const LookupMaps& maps,
                                          bool override_settings) {
  using namespace qel_common::config;
  auto& display_map = override_settings ? FORCED_DISPLAY_OPTIONS : FALLBACK_DISPLAY_OPTIONS;
  auto& local_map = override_settings ? FORCED_LOCAL_OPTIONS : FALLBACK_LOCAL_OPTIONS;
  auto& server_map = override_settings ? FORCED_OPTIONS : FALLBACK_OPTIONS;
  // The four write locks are held together, taken display, local, server, deployment and
  // released in the reverse order.
  display_map.write([&](SettingsMap& display) {
    local_map.write([&](SettingsMap& local) {
      server_map.write([&](SettingsMap& server) {
        DEPLOYMENT_OPTIONS.write([&](SettingsMap& deployment) {
          if (settings.kind != CustomValue::Kind::Object) return;
          enter_settings(settings.members, {{{&maps.display, &display},
                                             {&maps.local, &local},
                                             {&maps.server, &server},
                                             {&maps.deployment, &deployment}}});
        });
      });
    });
  });
}

}  // namespace libtessavar::common
